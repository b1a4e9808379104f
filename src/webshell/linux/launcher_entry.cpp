/*
 * Announces a count for the application's launcher icon as a broadcast signal on the session bus.
 * The constructor starts one asynchronous connection, and its callback either stores the bus or
 * marks it as absent for good. Updates made in between overwrite one another, so only the newest
 * is sent once the bus arrives.
 */
#include "webshell/linux/launcher_entry.hpp"

#include <gio/gio.h>

#include "webshell/linux/glib_owned.hpp"

namespace webshell::desktop {

struct LauncherEntry::State {
  std::string identifier;
  glib::ObjectPtr<GCancellable> cancellable = glib::ObjectPtr<GCancellable>::adopt(g_cancellable_new());
  glib::ObjectPtr<GDBusConnection> bus;
  bool no_bus = false;
  // The outer optional says whether an update is pending, the inner one whether it shows a count.
  // An early update(3) then update(none) leaves a pending "hide", sent as count 0 with
  // count-visible false.
  std::optional<std::optional<std::int64_t>> waiting;  // the last update asked for before the bus came

  ~State() { g_cancellable_cancel(cancellable.get()); }

  void send(std::optional<std::int64_t> count) const {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
    const std::string app_uri = "application://" + identifier + ".desktop";
    g_dbus_connection_emit_signal(bus.get(), nullptr, "/com/canonical/unity/launcherentry/webshell",
                                  "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", app_uri.c_str(), &properties), nullptr);
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    glib::ErrorOut error;
    auto bus = glib::ObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
    // Must come before `data` is used: the destructor cancels, and this callback can still run
    // after the State is freed.
    if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the entry is gone
    auto* state = static_cast<State*>(data);
    if (!bus) {
      state->no_bus = true;
      state->waiting.reset();
      return;
    }
    state->bus = bus;
    if (state->waiting) state->send(*state->waiting);
    state->waiting.reset();
  }
};

LauncherEntry::LauncherEntry(std::string identifier) : state_(std::make_unique<State>()) {
  state_->identifier = std::move(identifier);
  g_bus_get(G_BUS_TYPE_SESSION, state_->cancellable.get(), &State::on_bus, state_.get());
}

LauncherEntry::~LauncherEntry() = default;

void LauncherEntry::update(std::optional<std::int64_t> count) {
  if (state_->no_bus) return;
  if (state_->bus) return state_->send(count);
  state_->waiting = count;
}

}  // namespace webshell::desktop
