#include "webshell/linux/launcher_entry.hpp"

#include <gio/gio.h>

#include "webshell/linux/glib_owned.hpp"

namespace webshell::desktop {

Result<void> update_launcher_entry(const std::string& identifier, std::optional<std::int64_t> count) {
  glib::ErrorOut bus_error;
  auto bus = glib::ObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, bus_error.out()));
  if (!bus) return make_error(bus_error.message("no session bus"));
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
  const std::string app_uri = "application://" + identifier + ".desktop";
  glib::ErrorOut error;
  const gboolean sent = g_dbus_connection_emit_signal(
      bus.get(), nullptr, "/com/canonical/unity/launcherentry/webshell", "com.canonical.Unity.LauncherEntry",
      "Update", g_variant_new("(sa{sv})", app_uri.c_str(), &properties), error.out());
  if (!sent) return make_error(error.message("the launcher entry could not be updated"));
  return success();
}

}  // namespace webshell::desktop
