// The window and its web view: creation, requests, queries and window events.
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "webshell/gtk/backend_types.hpp"

namespace webshell::gtk {

namespace {

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  return static_cast<GtkWindowImpl*>(self)->on_delete();
}

void on_destroy_signal(GtkWidget*, gpointer self) { static_cast<GtkWindowImpl*>(self)->on_destroy(); }

gboolean on_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<GtkWindowImpl*>(self)->on_window_state(event->new_window_state);
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWindowImpl*>(self)->raise_window_event(WindowEventKind::Focused, true);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWindowImpl*>(self)->raise_window_event(WindowEventKind::Focused, false);
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  static_cast<GtkWindowImpl*>(self)->raise_window_event(WindowEventKind::Resized,
                                                        {{"width", event->width}, {"height", event->height}});
  return FALSE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  static_cast<GtkWindowImpl*>(self)->remember_press(event);
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_STARTED) static_cast<GtkWindowImpl*>(self)->on_load_started();
}

// What may load in the window, in any of its frames: the shell's own pages,
// about: documents (a message body is an about:srcdoc frame) and the page's own
// object addresses (an attachment preview). Nothing else ever loads.
bool loads_in_window(const char* uri) {
  return is_local_page(uri) || g_str_has_prefix(uri, "about:") || g_str_has_prefix(uri, "blob:app://localhost/");
}

// A link the user followed is the page's to route (outside through the
// opener, inside for mail and application links, or to nothing). WebKit runs
// no listener of the page inside a frame sandboxed without scripts, so this is
// how a click on a link in a message body reaches the page at all; a message's
// links name only inert addresses that the page turns back into what was sent.
void hand_link_to_page(WebKitNavigationAction* action, const char* uri, gpointer self) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return;
  if (!webkit_navigation_action_is_user_gesture(action)) return;
  const GCharPtr text(g_utf8_make_valid(uri, -1));
  static_cast<GtkWindowImpl*>(self)->emit("webshell://link-clicked", {{"url", text.get()}});
}

// A followed link or a sent form navigates whatever frame it is in. The page
// itself navigates only by script (a message frame's document, a preview's
// object address), so any such navigation comes from a document the page did
// not make, most often a message frame, and loads nothing, even an address
// that may otherwise load in the window (another document, the page's own
// object address).
bool started_in_document(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return true;
    default:
      return false;
  }
}

// Only the shell's own pages load in the window, only as the page's script
// asks, and no page opens windows of its own.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr) uri = "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !started_in_document(action) && loads_in_window(uri)) {
    return FALSE;
  }
  hand_link_to_page(action, uri, self);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The engine's own page items (history, reload, new windows, downloads) have no
// place in the shell's window, whatever frame the menu opens in: the page's
// guard keeps the menu off its own document, but not off a message body's.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  static constexpr WebKitContextMenuAction kDropped[] = {
      WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
      WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
      WEBKIT_CONTEXT_MENU_ACTION_STOP,
      WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
  };
  std::vector<WebKitContextMenuItem*> dropped;
  for (GList* it = webkit_context_menu_get_items(menu); it != nullptr; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    if (std::ranges::find(kDropped, webkit_context_menu_item_get_stock_action(item)) != std::end(kDropped)) {
      dropped.push_back(item);
    }
  }
  for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);
  // A menu of separators alone says nothing: show none.
  for (GList* it = webkit_context_menu_get_items(menu); it != nullptr; it = it->next) {
    if (!webkit_context_menu_item_is_separator(WEBKIT_CONTEXT_MENU_ITEM(it->data))) return FALSE;
  }
  return TRUE;
}

// Whether a GPU can draw for the web view: a DRM render node, or the
// proprietary NVIDIA driver's control device. Without one, GL is a software
// rasteriser (llvmpipe), and the engine's compositor on it holds textures and
// threads worth more memory than the page itself, for no faster painting than
// the engine's own path without compositing.
bool has_gpu() {
  std::error_code error;
  if (std::filesystem::exists("/dev/nvidiactl", error)) return true;
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error)) {
    if (std::string_view(it->path().filename().native()).starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

GtkWindowImpl::GtkWindowImpl(GtkBackend& backend, std::string label)
    : backend_(backend),
      label_(label),
      bridge_(
          std::move(label), [this](const std::string& script) { evaluate(script); },
          [&backend](Invocation call) { backend.deliver(std::move(call)); }) {}

Result<void> GtkWindowImpl::create(const WindowConfig& config, const Manifest& manifest, WebKitWebContext* context) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (window_ == nullptr) return make_error("the window could not be created");
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  gtk_window_set_resizable(window_, config.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window_, config.decorations ? TRUE : FALSE);
  gtk_window_set_deletable(window_, config.closable ? TRUE : FALSE);
  gtk_window_set_accept_focus(window_, config.focusable ? TRUE : FALSE);
  gtk_window_set_focus_on_map(window_, config.focus ? TRUE : FALSE);
  gtk_window_set_keep_above(window_, config.always_on_top ? TRUE : FALSE);
  gtk_window_set_keep_below(window_, config.always_on_bottom ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(window_, config.skip_taskbar ? TRUE : FALSE);
  if (config.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (config.min_width || config.min_height || config.max_width || config.max_height) {
    GdkGeometry geometry{};
    int hints = 0;
    if (config.min_width || config.min_height) {
      geometry.min_width = config.min_width.value_or(0);
      geometry.min_height = config.min_height.value_or(0);
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
      geometry.max_width = config.max_width.value_or(G_MAXINT);
      geometry.max_height = config.max_height.value_or(G_MAXINT);
      hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
  if (manifest.default_window_icon) {
    const auto& icon = *manifest.default_window_icon;
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4, nullptr, nullptr));
    if (pixbuf) gtk_window_set_icon(window_, pixbuf.get());
  }

  content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const char* allow[] = {"app://localhost/*", nullptr};
  auto script = webkit_user_script_new(kInternalsScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_.get(), script);
  webkit_user_script_unref(script);
  g_signal_connect(content_.get(), "script-message-with-reply-received::webshell", G_CALLBACK(&gtk::on_script_message),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), "webshell", nullptr);

  webview_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(webview_);
  webkit_settings_set_enable_javascript(settings, config.javascript ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The page never navigates away and back: a kept copy would only hold memory.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  if (!has_gpu()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("WEBSHELL_CONSOLE") != nullptr);
  GdkRGBA background{config.background.r / 255.0, config.background.g / 255.0, config.background.b / 255.0,
                     config.background.a / 255.0};
  webkit_web_view_set_background_color(webview_, &background);

  g_signal_connect(webview_, "decide-policy", G_CALLBACK(&on_decide_policy), this);
  g_signal_connect(webview_, "load-changed", G_CALLBACK(&on_load_changed), this);
  g_signal_connect(webview_, "context-menu", G_CALLBACK(&on_context_menu), this);
  g_signal_connect(webview_, "button-press-event", G_CALLBACK(&on_button_press), this);
  if (config.drag_drop_enabled) {
    g_signal_connect(webview_, "drag-data-received", G_CALLBACK(&on_drag_data_received), this);
  }
  g_signal_connect(window_, "delete-event", G_CALLBACK(&on_delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&on_destroy_signal), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&on_state_event), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(&on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(&on_focus_out), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(&on_configure), this);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webview_));
  gtk_widget_show(GTK_WIDGET(webview_));
  const std::string start = std::string(kOrigin) + "/" + config.url;
  webkit_web_view_load_uri(webview_, start.c_str());
  if (config.maximized) gtk_window_maximize(window_);
  if (config.fullscreen) gtk_window_fullscreen(window_);
  if (config.visible) gtk_widget_show(GTK_WIDGET(window_));
  return success();
}

gboolean GtkWindowImpl::on_delete() {
  WindowEvent event;
  event.kind = WindowEventKind::CloseRequested;
  backend_.window_event(*this, event);
  return event.close_prevented ? TRUE : FALSE;
}

void GtkWindowImpl::on_destroy() {
  WindowEvent event;
  event.kind = WindowEventKind::Destroyed;
  backend_.window_event(*this, event);
  window_ = nullptr;
  webview_ = nullptr;
  backend_.forget(this);
}

void GtkWindowImpl::raise_window_event(WindowEventKind kind, nlohmann::json payload) {
  WindowEvent event;
  event.kind = kind;
  event.payload = std::move(payload);
  backend_.window_event(*this, event);
  // The page hears of focus, size and drops through the shell's events.
  switch (kind) {
    case WindowEventKind::Focused:
      emit("webshell://focus-changed", event.payload);
      break;
    case WindowEventKind::Resized:
      emit("webshell://resized", event.payload);
      break;
    case WindowEventKind::DragDrop:
      emit("webshell://drag-drop", event.payload);
      break;
    default:
      break;
  }
}

Result<void> GtkWindowImpl::set_overlay_icon(const std::optional<Icon>& icon) {
  // The launcher entry shows counts, not images: removing the overlay hides
  // any count the entry shows. Once hidden it stays hidden, so the signal is
  // sent only when that changes.
  if (icon) return make_error("overlay images are not shown on this platform");
  if (overlay_cleared_.exchange(true)) return success();
  backend_.launcher_entry().update(std::nullopt);
  return success();
}

// The token goes on the window before it is mapped again, so the map carries
// the user action's time (an X11 startup id's "_TIME<n>"), and once more when
// the window is focused: on a mapped window GTK writes _NET_STARTUP_ID (X11)
// or activates the surface with it (Wayland's xdg-activation).
Result<void> GtkWindowImpl::set_activation_token(std::string token) {
  if (token.empty() || !g_utf8_validate(token.c_str(), static_cast<gssize>(token.size()), nullptr)) {
    return make_error("the activation token is not valid text");
  }
  guint32 time = GDK_CURRENT_TIME;
  if (const auto at = token.rfind("_TIME"); at != std::string::npos) {
    const char* digits = token.c_str() + at + 5;
    char* end = nullptr;
    const guint64 parsed = g_ascii_strtoull(digits, &end, 10);
    if (end != digits && *end == '\0' && parsed > 0 && parsed <= G_MAXUINT32) time = static_cast<guint32>(parsed);
  }
  {
    std::lock_guard lock(token_mutex_);
    focus_token_ = token;
    focus_time_ = time;
  }
  std::fprintf(stderr, "webshell: raising the window with the activation token %s\n", token.c_str());
  return request([token = std::move(token)](GtkWindow* w) { gtk_window_set_startup_id(w, token.c_str()); });
}

Result<void> GtkWindowImpl::set_focus() {
  std::string token;
  guint32 time = GDK_CURRENT_TIME;
  {
    std::lock_guard lock(token_mutex_);
    token = std::exchange(focus_token_, std::string());
    time = std::exchange(focus_time_, GDK_CURRENT_TIME);
  }
  return request([token = std::move(token), time](GtkWindow* w) {
    if (!token.empty() && gtk_widget_get_mapped(GTK_WIDGET(w))) gtk_window_set_startup_id(w, token.c_str());
    gtk_window_present_with_time(w, time);
  });
}

Result<void> GtkWindowImpl::start_dragging() {
  return request([button = press_button_, x = press_x_, y = press_y_, time = press_time_](GtkWindow* w) {
    gtk_window_begin_move_drag(w, button, x, y, time);
  });
}

Result<nlohmann::json> GtkWindowImpl::query(std::string_view what) {
  if (window_ == nullptr) return make_error("the window is gone");
  int a = 0, b = 0;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  if (what == "inner_size") {
    gtk_window_get_size(window_, &a, &b);
    return nlohmann::json{{"width", a * scale}, {"height", b * scale}};
  }
  if (what == "outer_size") {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkRectangle frame{};
    if (gdk != nullptr) gdk_window_get_frame_extents(gdk, &frame);
    return nlohmann::json{{"width", frame.width * scale}, {"height", frame.height * scale}};
  }
  if (what == "inner_position" || what == "outer_position") {
    gtk_window_get_position(window_, &a, &b);
    return nlohmann::json{{"x", a * scale}, {"y", b * scale}};
  }
  if (what == "scale_factor") return nlohmann::json(scale);
  if (what == "title") return nlohmann::json(gtk_window_get_title(window_) ? gtk_window_get_title(window_) : "");
  if (what == "is_decorated") return nlohmann::json(gtk_window_get_decorated(window_) != 0);
  if (what == "is_resizable") return nlohmann::json(gtk_window_get_resizable(window_) != 0);
  if (what == "is_closable") return nlohmann::json(gtk_window_get_deletable(window_) != 0);
  if (what == "is_maximizable" || what == "is_minimizable")
    return nlohmann::json(gtk_window_get_resizable(window_) != 0);
  if (what == "is_enabled") return nlohmann::json(gtk_widget_get_sensitive(GTK_WIDGET(window_)) != 0);
  if (what == "is_always_on_top") return nlohmann::json(false);
  if (what == "theme") {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return nlohmann::json(dark ? "dark" : "light");
  }
  if (what == "activity_name" || what == "scene_identifier") return nlohmann::json(nullptr);
  return make_error(std::string("window|") + std::string(what) + " is not available on this platform");
}

void GtkWindowImpl::emit(const std::string& event, const nlohmann::json& payload) {
  std::weak_ptr<GtkWindowImpl> self = weak_from_this();
  post_to_loop([self, event, payload] {
    auto window = self.lock();
    if (!window || window->webview_ == nullptr) return;
    window->bridge_.emit(event, payload);
  });
}

void GtkWindowImpl::evaluate(const std::string& script) {
  if (webview_ == nullptr) return;
  webkit_web_view_evaluate_javascript(webview_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

Result<std::shared_ptr<Window>> GtkBackend::create_window(const WindowConfig& config, const Manifest& manifest) {
  if (!display_ok_) return make_error("cannot open the display");
  manifest_ = &manifest;
  auto window = std::make_shared<GtkWindowImpl>(*this, config.label);
  if (auto created = window->create(config, manifest, context()); !created) return created.error();
  {
    std::lock_guard lock(mutex_);
    windows_.push_back(window);
  }
  return std::shared_ptr<Window>(window);
}

}  // namespace webshell::gtk
