/*
 * Publishes a tray icon and its menu as two D-Bus objects and answers the calls panels make on
 * them. Control runs through asynchronous steps: get the bus, export the objects, claim a name,
 * watch for the watcher, then register once the name and the watcher are both there. Callbacks
 * share one State through a raw pointer, so its destructor has to cut them all off. The outcome of
 * registration reaches the owner through one reporting method that drops repeats. Clicks are
 * answered on the bus first and passed to the owner's callbacks afterwards.
 */
#include "webshell/linux/status_notifier.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include "webshell/linux/glib_owned.hpp"

namespace webshell::desktop {

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// GDBus checks incoming calls against this description before the handlers below run, so the
// argument formats they unpack must stay in step with the signatures here. A member added to a
// handler but not listed here can't be reached by a panel.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="u" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

// The menu's revision: its items never change.
constexpr guint32 kLayoutRevision = 1;

// Callbacks of cancellable calls ask this before they touch their data pointer, because
// cancellation means the State behind it has been destroyed.
bool is_cancelled(const glib::ErrorOut& error) { return error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace

// Moves alpha from the end of each pixel to its front: {10, 20, 30, 255} becomes {255, 10, 20,
// 30}. Bytes that don't fill a whole pixel are dropped, so 10 input bytes give 8, and empty input
// gives an empty result.
std::vector<std::uint8_t> argb_from_rgba(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> argb(rgba.size() - rgba.size() % 4);
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    argb[i] = rgba[i + 3];
    argb[i + 1] = rgba[i];
    argb[i + 2] = rgba[i + 1];
    argb[i + 3] = rgba[i + 2];
  }
  return argb;
}

// Its address is handed to GLib as callback data, so it must stay put on the heap while any
// registration, watch or pending call exists.
struct StatusNotifierItem::State {
  Config config;
  std::string bus_name;
  glib::ObjectPtr<GCancellable> cancellable = glib::ObjectPtr<GCancellable>::adopt(g_cancellable_new());
  glib::ObjectPtr<GDBusConnection> bus;
  glib::NodeInfoPtr node;
  // For this id and the three below, 0 means not set up, which is how the destructor knows what
  // there is to undo.
  guint item_registration = 0;
  guint menu_registration = 0;
  guint name_owner = 0;
  guint watcher_watch = 0;
  // This flag and watcher_present are set by separate bus callbacks that can arrive in either
  // order; try_register waits for both.
  bool name_owned = false;
  bool watcher_present = false;
  bool is_registered = false;
  bool reported = false;  // whether on_registration has been called yet

  // Cancelling makes pending bus and registration calls finish as cancelled, and their callbacks
  // then leave this object alone. The watch, the name and the exported objects have no
  // cancellable, so each is removed by its id before the pointer they hold goes stale.
  ~State() {
    g_cancellable_cancel(cancellable.get());
    if (watcher_watch != 0) g_bus_unwatch_name(watcher_watch);
    if (name_owner != 0) g_bus_unown_name(name_owner);
    if (bus && item_registration != 0) g_dbus_connection_unregister_object(bus.get(), item_registration);
    if (bus && menu_registration != 0) g_dbus_connection_unregister_object(bus.get(), menu_registration);
  }

  void report(bool registered) {
    // The first call always gets through, even with false, which is_registered already holds at
    // the start. After that only changes do: false, false, true calls the owner twice.
    if (reported && registered == is_registered) return;
    reported = true;
    // Stored before the callback runs, so an owner that asks registered() from inside it sees the
    // new value.
    is_registered = registered;
    if (config.on_registration) config.on_registration(registered);
  }

  // ---- the item's properties ------------------------------------------------

  GVariant* pixmaps() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    // A missing icon or one without a positive size yields an empty array of the right type, not a
    // null value, so the property can still be read.
    if (config.icon && config.icon->width > 0 && config.icon->height > 0) {
      const auto argb = argb_from_rgba(config.icon->rgba);
      // The bytes are copied into the variant, which lets argb go out of scope. The result is a
      // floating reference that the builder takes over through "@ay".
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
      g_variant_builder_add(&builder, "(ii@ay)", config.icon->width, config.icon->height, bytes);
    }
    return g_variant_builder_end(&builder);
  }

  // The element type has to be given explicitly, since an array without elements offers nothing to
  // infer it from.
  static GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

  // Returns a floating variant for the caller to consume, or null for an unknown name, which
  // on_get_property turns into a D-Bus error.
  GVariant* item_property(const char* name) const {
    const std::string property = name;
    if (property == "Category") return g_variant_new_string("ApplicationStatus");
    if (property == "Id") return g_variant_new_string(config.id.c_str());
    if (property == "Title") return g_variant_new_string(config.title.c_str());
    if (property == "Status") return g_variant_new_string("Active");
    if (property == "WindowId") return g_variant_new_uint32(0);
    if (property == "IconThemePath") return g_variant_new_string("");
    if (property == "IconName") return g_variant_new_string(config.icon_name.c_str());
    if (property == "IconPixmap") return pixmaps();
    if (property == "OverlayIconName" || property == "AttentionIconName" || property == "AttentionMovieName") {
      return g_variant_new_string("");
    }
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return no_pixmaps();
    if (property == "ToolTip") {
      // The "@" takes over the floating value from pixmaps(), so it needs no release here.
      return g_variant_new("(s@a(iiay)ss)", config.icon_name.c_str(), pixmaps(), config.title.c_str(), "");
    }
    if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (property == "Menu") return g_variant_new_object_path(kMenuPath);
    return nullptr;
  }

  // ---- the menu -------------------------------------------------------------
  // Ids: 0 is the root, item n of the menu is n + 1.

  [[nodiscard]] bool known(gint32 id) const { return id >= 0 && static_cast<std::size_t>(id) <= config.menu.size(); }

  // An empty list of names asks for every property, so it matches anything.
  static bool wanted(const std::vector<std::string>& names, const char* name) {
    if (names.empty()) return true;
    for (const auto& wanted_name : names) {
      if (wanted_name == name) return true;
    }
    return false;
  }

  // An id outside the menu gives an empty dictionary, not an error; GetProperty relies on this to
  // find no value. Properties that were not asked for are left out.
  GVariant* menu_properties(gint32 id, const std::vector<std::string>& names) const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (id == 0) {
      if (wanted(names, "children-display")) {
        // Tells the panel that the root has children to show; the items themselves carry no such
        // property, as the menu is one level deep.
        g_variant_builder_add(&builder, "{sv}", "children-display", g_variant_new_string("submenu"));
      }
    } else if (known(id)) {
      // Id 0 is taken by the root, so id 1 reads menu[0]. The known() check above keeps the index
      // within the vector.
      const MenuItem& item = config.menu[static_cast<std::size_t>(id) - 1];
      if (wanted(names, "label"))
        g_variant_builder_add(&builder, "{sv}", "label", g_variant_new_string(item.label.c_str()));
      if (wanted(names, "enabled"))
        g_variant_builder_add(&builder, "{sv}", "enabled", g_variant_new_boolean(item.enabled));
      if (wanted(names, "visible")) g_variant_builder_add(&builder, "{sv}", "visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&builder);
  }

  // Builds the node for one id and, for the root, its items. Depth 0 leaves the children out,
  // while 1 or -1 includes them: with two items, layout(0, -1) holds nodes 1 and 2. The recursion
  // stops after one level whatever the depth, because only id 0 has children.
  GVariant* layout(gint32 id, gint32 depth, const std::vector<std::string>& names) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == 0 && depth != 0) {
      for (std::size_t i = 0; i < config.menu.size(); ++i) {
        g_variant_builder_add(&children, "v", layout(static_cast<gint32>(i + 1), depth - 1, names));
      }
    }
    // Passing the builder for "av" ends it and moves its contents into the tuple, so it must not
    // be ended or cleared separately.
    return g_variant_new("(i@a{sv}av)", id, menu_properties(id, names), &children);
  }

  void menu_event(gint32 id, const char* event) const {
    // Other events, such as hovering, are ignored, and so is a click on the root, which has no
    // entry in the menu.
    if (g_strcmp0(event, "clicked") != 0 || id <= 0 || !known(id)) return;
    // The owner gets the item's own text id, not the bus number: event id 2 passes on menu[1].id.
    if (config.on_menu) config.on_menu(config.menu[static_cast<std::size_t>(id) - 1].id);
  }

  // ---- registration with the watcher ----------------------------------------

  void try_register() {
    // Called whenever the name or the watcher turns up, so whichever comes second gets past this
    // test. Registering sooner would announce a name this process does not own yet.
    if (!bus || !name_owned || !watcher_present) return;
    // The call gives up after 5000 milliseconds and does not start a watcher that isn't running.
    // Its outcome, success or failure, arrives in on_registered.
    g_dbus_connection_call(bus.get(), kWatcherName, "/StatusNotifierWatcher", kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, cancellable.get(), &State::on_registered, this);
  }

  static void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    glib::ErrorOut error;
    const glib::VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (is_cancelled(error)) return;  // the item is gone
    auto* state = static_cast<State*>(data);
    // The watcher can vanish while the call is in flight, so a good reply counts only if it is
    // still present. An error leaves the reply null and reports false.
    state->report(reply != nullptr && state->watcher_present);
  }

  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* state = static_cast<State*>(data);
    state->watcher_present = true;
    state->try_register();  // also when a watcher comes back after one went away
  }

  // GLib also calls this soon after the watch begins if nobody owns the watcher's name, which
  // gives the owner its first "false" on a desktop without one.
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* state = static_cast<State*>(data);
    state->watcher_present = false;
    state->report(false);
  }

  static void on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* state = static_cast<State*>(data);
    state->name_owned = true;
    state->try_register();
  }

  // Also runs when the name could not be acquired in the first place. Clearing the flag stops a
  // returning watcher from triggering a registration until the name is owned.
  static void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
    auto* state = static_cast<State*>(data);
    state->name_owned = false;
    // Without a watcher, on_watcher_vanished is the one that reports false.
    if (state->watcher_present) state->report(false);
  }

  // ---- the bus ---------------------------------------------------------------

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    glib::ErrorOut error;
    auto bus = glib::ObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
    if (is_cancelled(error)) return;
    auto* state = static_cast<State*>(data);
    // Nothing is exported or watched after this, so it is the only report made in a session
    // without a bus.
    if (!bus) return state->report(false);
    state->bus = bus;
    state->export_objects();
  }

  // Exports first and claims the name afterwards, so that a panel which learns of the name finds
  // both objects already answering. Any failure on the way reports false and ends the setup.
  void export_objects() {
    glib::ErrorOut error;
    // Kept in the State because the interface descriptions looked up below belong to this node.
    node = glib::NodeInfoPtr(g_dbus_node_info_new_for_xml(kIntrospection, error.out()));
    if (!node) return report(false);
    // One table serves both objects, so the handlers tell them apart by interface name. There is
    // no setter because every property is declared read-only.
    static const GDBusInterfaceVTable vtable = {&State::on_method, &State::on_get_property, nullptr, {}};
    item_registration = g_dbus_connection_register_object(bus.get(), kItemPath,
                                                          g_dbus_node_info_lookup_interface(node.get(), kItemInterface),
                                                          &vtable, this, nullptr, nullptr);
    menu_registration = g_dbus_connection_register_object(bus.get(), kMenuPath,
                                                          g_dbus_node_info_lookup_interface(node.get(), kMenuInterface),
                                                          &vtable, this, nullptr, nullptr);
    if (item_registration == 0 || menu_registration == 0) return report(false);
    // The process id keeps the names of different programs on the bus apart: process 4321 claims
    // org.kde.StatusNotifierItem-4321-1. try_register sends this same text to the watcher.
    bus_name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    name_owner = g_bus_own_name_on_connection(bus.get(), bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                              &State::on_name_acquired, &State::on_name_lost, this, nullptr);
    watcher_watch =
        g_bus_watch_name_on_connection(bus.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       &State::on_watcher_appeared, &State::on_watcher_vanished, this, nullptr);
  }

  // "&s" only borrows each text from the array; emplace_back copies it, so the result may outlive
  // the variant.
  static std::vector<std::string> strings(GVariant* array) {
    std::vector<std::string> out;
    GVariantIter iter;
    const gchar* text = nullptr;
    g_variant_iter_init(&iter, array);
    while (g_variant_iter_next(&iter, "&s", &text)) out.emplace_back(text);
    return out;
  }

  // Handles calls to both objects. Each path must answer the invocation exactly once, since
  // answering also gives up the reference to it.
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* state = static_cast<State*>(data);
    // Copied because `method` belongs to the invocation, which may be freed once it has been
    // answered, while the item branch still compares the name after that.
    const std::string name = method;
    if (g_strcmp0(interface, kItemInterface) == 0) {
      // Answer first: what the click sets off (even the end of the program)
      // must not leave the panel waiting.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (name == "Activate" && state->config.on_activate) state->config.on_activate();
      if (name == "SecondaryActivate" && state->config.on_secondary_activate) state->config.on_secondary_activate();
      return;  // ContextMenu and Scroll: the panel shows the exported menu itself
    }
    if (name == "GetLayout") {
      gint32 parent = 0, depth = -1;
      GVariant* raw_names = nullptr;
      g_variant_get(parameters, "(ii@as)", &parent, &depth, &raw_names);
      // "@as" handed over a reference of its own, which this wrapper releases on every return
      // path.
      const glib::VariantPtr names(raw_names);
      if (!state->known(parent)) {
        return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                     "no menu item %d", parent);
      }
      // The revision is the same constant each time, in keeping with a menu that is fixed once the
      // item is constructed.
      g_dbus_method_invocation_return_value(
          invocation,
          g_variant_new("(u@(ia{sv}av))", kLayoutRevision, state->layout(parent, depth, strings(names.get()))));
    } else if (name == "GetGroupProperties") {
      GVariant* raw_ids = nullptr;
      GVariant* raw_names = nullptr;
      g_variant_get(parameters, "(@ai@as)", &raw_ids, &raw_names);
      const glib::VariantPtr ids(raw_ids), names(raw_names);
      const auto wanted_names = strings(names.get());
      GVariantBuilder builder;
      g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
      gsize count = 0;
      // Points into the data held by `ids`, so it is valid only while that wrapper lives. An empty
      // request gives a count of 0 and an empty reply.
      const auto* list = static_cast<const gint32*>(g_variant_get_fixed_array(ids.get(), &count, sizeof(gint32)));
      for (gsize i = 0; i < count; ++i) {
        // Unknown ids are left out of the reply without an error, and an id listed twice is
        // answered twice.
        if (state->known(list[i])) {
          g_variant_builder_add(&builder, "(i@a{sv})", list[i], state->menu_properties(list[i], wanted_names));
        }
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&builder)));
    } else if (name == "GetProperty") {
      gint32 id = 0;
      const gchar* property = nullptr;
      g_variant_get(parameters, "(i&s)", &id, &property);
      // Asks for just this one property, then looks it up. The fresh variant is floating, so its
      // reference is sunk before the wrapper takes charge of it. An unknown id and a property the
      // item lacks, such as "label" on the root, both end in the error below.
      const glib::VariantPtr properties(g_variant_ref_sink(state->menu_properties(id, {property})));
      GVariant* value = g_variant_lookup_value(properties.get(), property, nullptr);
      if (value == nullptr) {
        return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                     "no property %s on menu item %d", property, id);
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      // The lookup returned a reference of its own and the reply tuple took another, so this one
      // has to be released.
      g_variant_unref(value);
    } else if (name == "Event") {
      gint32 id = 0;
      const gchar* event = nullptr;
      GVariant* raw_data = nullptr;
      guint32 timestamp = 0;
      g_variant_get(parameters, "(i&svu)", &id, &event, &raw_data, &timestamp);
      const glib::VariantPtr event_data(raw_data);
      // `event` points into the call's parameters, which may go away with the answer below; the
      // copy is what menu_event reads.
      const std::string event_id = event;
      if (!state->known(id)) {
        return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                     "no menu item %d", id);
      }
      g_dbus_method_invocation_return_value(invocation, nullptr);
      // Runs after the answer, as the chosen item may do lengthy work or end the program while the
      // panel waits.
      state->menu_event(id, event_id.c_str());
    } else if (name == "EventGroup") {
      GVariantIter* raw_iter = nullptr;
      g_variant_get(parameters, "(a(isvu))", &raw_iter);
      const glib::VariantIterPtr iter(raw_iter);
      // Clicks are gathered here and acted on only after the single reply for the group. With
      // three items, clicks on 1 and 9 answer idErrors [9] and then run item 1. The texts are
      // copied because they are borrowed from the parameters.
      std::vector<std::pair<gint32, std::string>> events;
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      gint32 id = 0;
      const gchar* event = nullptr;
      GVariant* raw_data = nullptr;
      guint32 timestamp = 0;
      while (g_variant_iter_next(iter.get(), "(i&svu)", &id, &event, &raw_data, &timestamp)) {
        // Each step of the iteration hands out a new reference to the event's data; it is unused,
        // but must be released every time round.
        const glib::VariantPtr event_data(raw_data);
        if (state->known(id)) {
          events.emplace_back(id, event);
        } else {
          g_variant_builder_add(&errors, "i", id);
        }
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
      for (const auto& [event_item, event_id] : events) state->menu_event(event_item, event_id.c_str());
    } else if (name == "AboutToShow") {
      // The menu is fixed, so a panel never needs to fetch the layout again before showing it.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (name == "AboutToShowGroup") {
      // Both lists stay empty: no update is needed, and the ids are not checked.
      GVariantBuilder updates, errors;
      g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &updates, &errors));
    } else {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                            method);
    }
  }

  // Returns a new value or, with null, a filled-in error; GDBus needs one or the other.
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                   const gchar* property, GError** error, gpointer data) {
    const auto* state = static_cast<const State*>(data);
    GVariant* value = nullptr;
    if (g_strcmp0(interface, kItemInterface) == 0) {
      value = state->item_property(property);
    } else {
      // These describe the menu object as a whole; the properties of single items go through the
      // menu methods instead.
      const std::string name = property;
      if (name == "Version") value = g_variant_new_uint32(3);
      if (name == "TextDirection") value = g_variant_new_string("ltr");
      if (name == "Status") value = g_variant_new_string("normal");
      if (name == "IconThemePath") value = g_variant_new_strv(nullptr, 0);
    }
    if (value == nullptr) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return value;
  }
};

// The configuration is moved in before the bus is requested, since everything the later callbacks
// export is read from it. The constructor returns before any connection exists.
StatusNotifierItem::StatusNotifierItem(Config config) : state_(std::make_unique<State>()) {
  state_->config = std::move(config);
  g_bus_get(G_BUS_TYPE_SESSION, state_->cancellable.get(), &State::on_bus, state_.get());
}

StatusNotifierItem::~StatusNotifierItem() = default;

// Gives the last reported state, and false until a registration has succeeded.
bool StatusNotifierItem::registered() const { return state_->is_registered; }

}  // namespace webshell::desktop
