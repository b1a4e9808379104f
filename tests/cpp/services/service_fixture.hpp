// The page's services in a small application over the fake backend, with the
// real manifest and grant, and a private HOME and XDG folders so nothing
// touches the real home.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "build_manifest.hpp"
#include "support/fake_backend.hpp"
#include "test_support.hpp"
#include "webshell/core/app.hpp"
#include "webshell/services/platform_services.hpp"

namespace webshell::generated {
webshell::AssetSet embedded_assets();
}

namespace servicetest {

namespace fs = std::filesystem;

using updater_test::CaseName;
using updater_test::read_file;
using updater_test::write_file;

// A temporary root holding HOME (with .config, .local/share, .cache and
// Downloads), a TMPDIR of its own and a folder outside both, with
// XDG_RUNTIME_DIR unset; the variables are set for the test's life and
// restored after.
class PrivateHome {
 public:
  PrivateHome();
  ~PrivateHome();
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

  [[nodiscard]] const fs::path& root() const { return root_; }
  [[nodiscard]] fs::path home() const { return root_ / "home"; }
  [[nodiscard]] fs::path temp() const { return root_ / "tmp"; }
  [[nodiscard]] fs::path outside() const { return root_ / "outside"; }
  [[nodiscard]] fs::path config_home() const { return home() / ".config"; }
  [[nodiscard]] fs::path data_home() const { return home() / ".local/share"; }
  [[nodiscard]] fs::path cache_home() const { return home() / ".cache"; }
  [[nodiscard]] fs::path downloads() const { return home() / "Downloads"; }
  [[nodiscard]] fs::path app_local_data() const { return data_home() / "com.dulvex.quorvelle"; }
  [[nodiscard]] fs::path webview_data() const { return app_local_data() / "EBWebView"; }
  [[nodiscard]] fs::path app_cache() const { return cache_home() / "com.dulvex.quorvelle"; }
  [[nodiscard]] fs::path webview_cache() const { return app_cache() / "EBWebView"; }
  // The page's own temporary folder ($TEMP) while XDG_RUNTIME_DIR is unset.
  [[nodiscard]] fs::path page_temp() const { return app_cache() / "tmp"; }

  // Replaces {ROOT}, {HOME}, {DOWNLOAD}, {APPLOCALDATA}, {APPCACHE}, {TEMP} (the page's own) and {OUTSIDE} in `text`.
  [[nodiscard]] std::string expand(std::string text) const;

 private:
  updater_test::TempDir dir_;
  fs::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

struct Recorded {
  std::vector<std::string> launched;  // addresses handed to the desktop
  int restarts = 0;
  std::optional<std::string> restart_failure;
  std::vector<int> exits;
};

struct ServiceAppOptions {
  webshell::UpdaterService::Options updater;
  // Changes to the manifest before the application is built.
  std::function<void(webshell::Manifest&)> edit_manifest;
};

// The services as start-up registers them, with the opener's launcher, the
// restart and the updater's exit recorded instead of carried out.
class ServiceApp {
 public:
  explicit ServiceApp(ServiceAppOptions options = {});

  // Dispatches a call as the page in `window` makes it and waits for its answer.
  std::shared_ptr<fake::Answer> call(const std::string& command, nlohmann::json args = nlohmann::json::object(),
                                     const std::string& window = "main");

  webshell::App& app() { return *app_; }
  fake::Backend& backend() { return *backend_; }
  Recorded& recorded() { return *recorded_; }

 private:
  std::shared_ptr<fake::Backend> backend_ = std::make_shared<fake::Backend>();
  std::shared_ptr<Recorded> recorded_ = std::make_shared<Recorded>();
  std::unique_ptr<webshell::App> app_;
};

// The answer's JSON value (the payload of a resolved call).
nlohmann::json value_of(const fake::Answer& answer);

// Prints an answer for a failing assertion.
std::string describe(const fake::Answer& answer);

}  // namespace servicetest
