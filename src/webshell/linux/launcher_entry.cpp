#include "webshell/linux/launcher_entry.hpp"

#include <gio/gio.h>

namespace webshell::desktop {

Result<void> update_launcher_entry(const std::string& identifier, std::optional<std::int64_t> count) {
  GError* raw_error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error);
  if (bus == nullptr) {
    std::string message = raw_error != nullptr ? raw_error->message : "no session bus";
    if (raw_error != nullptr) g_error_free(raw_error);
    return make_error(message);
  }
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
  const std::string app_uri = "application://" + identifier + ".desktop";
  const gboolean sent = g_dbus_connection_emit_signal(bus, nullptr, "/com/canonical/unity/launcherentry/webshell",
                                                      "com.canonical.Unity.LauncherEntry", "Update",
                                                      g_variant_new("(sa{sv})", app_uri.c_str(), &properties),
                                                      &raw_error);
  g_object_unref(bus);
  if (!sent) {
    std::string message = raw_error != nullptr ? raw_error->message : "the launcher entry could not be updated";
    if (raw_error != nullptr) g_error_free(raw_error);
    return make_error(message);
  }
  return success();
}

}  // namespace webshell::desktop
