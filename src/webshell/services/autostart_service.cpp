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

std::span<const Operation<AutostartService>> AutostartService::operations() {
  using Self = AutostartService;
  static constexpr Operation<Self> table[] = {
      {"enable",
       [](Self& self, App& app, const std::string&, const Invocation& call) {
         service_support::answer(call, desktop::enable_autostart(desktop::XdgFolders::from_environment(),
                                                                 app_entry(app), self.launch_args_));
       },
       InDefaultSet::Yes},
      {"disable",
       [](Self&, App& app, const std::string&, const Invocation& call) {
         service_support::answer(
             call, desktop::disable_autostart(desktop::XdgFolders::from_environment(), app.manifest().identifier));
       },
       InDefaultSet::Yes},
      {"is_enabled",
       [](Self&, App& app, const std::string&, const Invocation& call) {
         call.responder.resolve(
             desktop::autostart_enabled(desktop::XdgFolders::from_environment(), app.manifest().identifier));
       },
       InDefaultSet::Yes},
  };
  return table;
}

}  // namespace webshell
