#include "webshell/services/autostart_service.hpp"

#include "webshell/linux/xdg_entries.hpp"
#include "webshell/services/service_support.hpp"

namespace webshell {

namespace {

desktop::SchemeHandler app_entry(const App& app) {
  const auto& manifest = app.manifest();
  desktop::SchemeHandler entry{manifest.identifier, manifest.package.name, desktop::current_executable(), {}};
  if (manifest.default_window_icon) entry.icon_png = manifest.default_window_icon->png;
  return entry;
}

}  // namespace

void AutostartService::invoke(App& app, const std::string& operation, const Invocation& call) {
  const auto folders = desktop::XdgFolders::from_environment();
  const std::string& identifier = app.manifest().identifier;
  if (operation == "is_enabled") return call.responder.resolve(desktop::autostart_enabled(folders, identifier));
  if (operation == "enable") {
    return service_support::answer(call, desktop::enable_autostart(folders, app_entry(app), launch_args_));
  }
  if (operation == "disable") return service_support::answer(call, desktop::disable_autostart(folders, identifier));
  Service::invoke(app, operation, call);
}

ServiceCatalogue AutostartService::catalogue() {
  return service_catalogue("autostart", {"enable", "disable", "is_enabled"}, {"enable", "disable", "is_enabled"});
}

}  // namespace webshell
