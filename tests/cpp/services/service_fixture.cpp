#include "service_fixture.hpp"

#include <stdlib.h>

#include <stdexcept>

namespace servicetest {

namespace {

const char* const kVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                  "XDG_CACHE_HOME", "TMPDIR",          "XDG_RUNTIME_DIR"};

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

PrivateHome::PrivateHome() : root_(fs::canonical(dir_.path())) {
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }
  for (const auto& folder : {config_home(), data_home(), cache_home(), downloads(), temp(), outside()}) {
    fs::create_directories(folder);
  }
  ::setenv("HOME", home().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config_home().c_str(), 1);
  ::setenv("XDG_DATA_HOME", data_home().c_str(), 1);
  ::setenv("XDG_CACHE_HOME", cache_home().c_str(), 1);
  ::setenv("TMPDIR", temp().c_str(), 1);
  ::unsetenv("XDG_RUNTIME_DIR");
}

PrivateHome::~PrivateHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

std::string PrivateHome::expand(std::string text) const {
  replace_all(text, "{ROOT}", root().string());
  replace_all(text, "{HOME}", home().string());
  replace_all(text, "{APPCACHE}", app_cache().string());
  replace_all(text, "{DOWNLOAD}", downloads().string());
  replace_all(text, "{APPLOCALDATA}", app_local_data().string());
  replace_all(text, "{TEMP}", page_temp().string());
  replace_all(text, "{OUTSIDE}", outside().string());
  return text;
}

ServiceApp::ServiceApp(ServiceAppOptions options) {
  auto recorded = recorded_;
  webshell::AppBuilder builder;
  builder.service(std::make_unique<webshell::OpenerService>([recorded](const std::string& uri) {
    recorded->launched.push_back(uri);
    return webshell::success();
  }));
  builder.service(std::make_unique<webshell::DialogService>());
  builder.service(std::make_unique<webshell::FsService>());
  builder.service(std::make_unique<webshell::ProcessService>([recorded]() -> webshell::Result<void> {
    ++recorded->restarts;
    if (recorded->restart_failure) return webshell::make_error(*recorded->restart_failure);
    return webshell::success();
  }));
  builder.service(std::make_unique<webshell::NotificationService>());
  auto updater = std::move(options.updater);
  if (!updater.exit) updater.exit = [recorded](int code) { recorded->exits.push_back(code); };
  builder.service(std::make_unique<webshell::UpdaterService>(std::move(updater)));
  builder.service(std::make_unique<webshell::AutostartService>(std::vector<std::string>{"--hidden"}));

  auto manifest = quorvelle::build_manifest(webshell::generated::embedded_assets());
  if (!manifest) throw std::runtime_error(manifest.message());
  if (options.edit_manifest) options.edit_manifest(manifest.value());
  auto built = std::move(builder).build(std::move(manifest).value(), backend_);
  if (!built) throw std::runtime_error(built.message());
  app_ = std::move(built).value();
  backend_->add_window("main", {"main"});
  backend_->add_window("settings", {"settings"});
}

std::shared_ptr<fake::Answer> ServiceApp::call(const std::string& command, nlohmann::json args,
                                               const std::string& window) {
  auto answer = std::make_shared<fake::Answer>();
  app_->dispatch(fake::call(command, std::move(args), answer, window));
  EXPECT_TRUE(fake::wait_for(answer)) << command << " was not answered";
  return answer;
}

nlohmann::json value_of(const fake::Answer& answer) {
  EXPECT_EQ(answer.ok, std::optional<bool>(true)) << describe(answer);
  if (answer.ok != std::optional<bool>(true)) return nullptr;
  return nlohmann::json::parse(answer.payload);
}

std::string describe(const fake::Answer& answer) {
  if (!answer.ok) return "no answer";
  return (*answer.ok ? "resolved with " : "rejected with ") + answer.payload;
}

}  // namespace servicetest
