// An application assembled as start-up assembles it, over the fake backend,
// with the link-scheme registration recorded instead of written.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "build_manifest.hpp"
#include "lib/startup.hpp"
#include "support/fake_backend.hpp"
#include "webshell/services/deep_link.hpp"
#include "webshell/services/platform_services.hpp"

namespace webshell::generated {
webshell::AssetSet embedded_assets();
}

namespace shelltest {

struct Shell {
  std::shared_ptr<fake::Backend> backend = std::make_shared<fake::Backend>();
  std::unique_ptr<webshell::App> app;
  std::vector<std::string> registered_schemes;
  std::string fatal_text;
};

// A service that only answers to its name, standing in for the ones that
// talk to the system.
class NamedService final : public webshell::Service {
 public:
  NamedService(std::string name, std::vector<std::string>* initialised) : name_(std::move(name)), log_(initialised) {}
  [[nodiscard]] std::string name() const override { return name_; }
  webshell::Result<void> initialise(webshell::App&) override {
    if (log_ != nullptr) log_->push_back(name_);
    return webshell::success();
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

inline std::unique_ptr<Shell> make_shell(std::vector<std::string> args = {"quorvelle"},
                                         std::optional<std::string> registration_failure = std::nullopt) {
  auto shell = std::make_unique<Shell>();
  quorvelle::Platform platform;
  platform.args = args;
  platform.register_services = [&shell, args, registration_failure](webshell::AppBuilder& builder) {
    builder.service(std::make_unique<NamedService>("single-instance", nullptr));
    builder.service(std::make_unique<webshell::DeepLinkService>(
        args, [raw = shell.get(), registration_failure](const webshell::App&, const std::string& scheme) {
          raw->registered_schemes.push_back(scheme);
          if (registration_failure) return webshell::Result<void>(webshell::make_error(*registration_failure));
          return webshell::success();
        }));
    builder.service(std::make_unique<webshell::OpenerService>());
    builder.service(std::make_unique<webshell::DialogService>());
    builder.service(std::make_unique<webshell::FsService>());
    builder.service(std::make_unique<webshell::ProcessService>());
  };
  webshell::AppBuilder builder;
  quorvelle::register_shell(builder, platform);
  auto manifest = quorvelle::build_manifest(webshell::generated::embedded_assets());
  auto app = std::move(builder).build(std::move(manifest).value(), shell->backend);
  shell->app = std::move(app).value();
  return shell;
}

// Runs the loop step of start-up: windows, then the setup hook.
inline void start(Shell& shell) {
  shell.app->run([&shell](const std::string& text) { shell.fatal_text = text; });
}

inline std::shared_ptr<fake::Answer> dispatch(Shell& shell, const std::string& command, nlohmann::json args,
                                              std::string window = "main") {
  auto answer = std::make_shared<fake::Answer>();
  shell.app->dispatch(fake::call(command, std::move(args), answer, std::move(window)));
  return answer;
}

}  // namespace shelltest
