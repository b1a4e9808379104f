#include "webshell/gtk/backend.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "webshell/core/assets.hpp"
#include "webshell/core/bridge.hpp"
#include "webshell/gtk/gobject_ptr.hpp"
#include "webshell/linux/launcher_entry.hpp"

namespace webshell::gtk {

// Declared outside the unnamed namespace on purpose: inside it the name would get internal linkage
// and no longer refer to the shared definition.
extern const char* const kInternalsScript;

namespace {

constexpr const char* kOrigin = "app://localhost";

// Runs a task from the GLib main loop and frees it afterwards.
struct Task {
  std::function<void()> fn;
};

// Returning G_SOURCE_REMOVE makes the source run once. GLib then calls free_task, so the task must
// not be deleted here as well.
gboolean run_task(gpointer data) {
  static_cast<Task*>(data)->fn();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); }

// Can be called from any thread, and the task runs later even when the caller is already on the
// main thread. Ownership passes to GLib with release(). G_PRIORITY_DEFAULT ranks above the usual
// idle priority, so tasks do not wait behind redraws.
void post_to_loop(std::function<void()> fn) {
  auto task = std::make_unique<Task>(Task{std::move(fn)});
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_task, task.release(), &free_task);
}

bool is_local_page(const char* uri) {
  return uri != nullptr && g_str_has_prefix(uri, "app://localhost/");
}

class GtkBackend;

// GTK's signal handlers hold a plain pointer to this object, and the backend's list keeps it alive
// until the destroy signal. It has to be made with make_shared: without an owning shared_ptr,
// weak_from_this gives an empty reference and every posted action would silently do nothing.
class GtkWindowImpl final : public Window, public std::enable_shared_from_this<GtkWindowImpl> {
 public:
  GtkWindowImpl(GtkBackend& backend, std::string label);
  ~GtkWindowImpl() override = default;

  Result<void> create(const WindowConfig& config, const Manifest& manifest, WebKitWebContext* context);

  [[nodiscard]] std::string label() const override { return label_; }
  [[nodiscard]] std::vector<std::string> webview_labels() const override { return {label_}; }

  Result<void> show() override {
    return request([](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
  }
  Result<void> hide() override {
    return request([](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
  }
  Result<void> unminimize() override {
    return request([](GtkWindow* w) { gtk_window_deiconify(w); });
  }
  Result<void> set_focus() override {
    return request([](GtkWindow* w) { gtk_window_present_with_time(w, GDK_CURRENT_TIME); });
  }
  Result<void> set_overlay_icon(const std::optional<Icon>& icon) override;

  // Reads the present state, while show and hide are only queued. Calling show() and then
  // is_visible() within one main-loop task can therefore still answer false.
  Result<bool> is_visible() override { return read([](GtkWindow* w) { return gtk_widget_get_visible(GTK_WIDGET(w)) != 0; }); }
  Result<bool> is_minimized() override { return state_has(GDK_WINDOW_STATE_ICONIFIED); }
  Result<bool> is_maximized() override { return read([](GtkWindow* w) { return gtk_window_is_maximized(w) != 0; }); }
  Result<bool> is_fullscreen() override { return state_has(GDK_WINDOW_STATE_FULLSCREEN); }
  Result<bool> is_focused() override { return read([](GtkWindow* w) { return gtk_window_has_toplevel_focus(w) != 0; }); }
  Result<void> toggle_maximize() override {
    return request([](GtkWindow* w) {
      if (gtk_window_is_maximized(w)) {
        gtk_window_unmaximize(w);
      } else {
        gtk_window_maximize(w);
      }
    });
  }
  Result<void> start_dragging() override;
  Result<nlohmann::json> query(std::string_view what) override;
  void emit(const std::string& event, const nlohmann::json& payload) override;

  // Main thread only.
  void on_script_message(JSCValue* message, WebKitScriptMessageReply* reply);
  void on_load_started() { bridge_.load_started(); }
  gboolean on_delete();
  void on_destroy();
  // Keeps the last press on the web view, because a window drag started later from script has to
  // name the button, the root coordinates and the time of the press that began it.
  void remember_press(const GdkEventButton* event) {
    press_button_ = static_cast<int>(event->button);
    press_x_ = static_cast<int>(event->x_root);
    press_y_ = static_cast<int>(event->y_root);
    press_time_ = event->time;
  }
  void on_window_state(GdkWindowState state) { window_state_ = state; }
  void raise_window_event(WindowEventKind kind, nlohmann::json payload = nullptr);

  [[nodiscard]] GtkWindow* gtk_window() const { return window_; }
  [[nodiscard]] WebKitWebView* webview() const { return webview_; }

 private:
  // Queues the action and reports success once it is queued, not once it is done. The window is
  // tested twice: here to give the caller an error, and again in the task, because the window may
  // be destroyed while the task waits.
  template <class F>
  Result<void> request(F action) {
    if (window_ == nullptr) return make_error("the window is gone");
    std::weak_ptr<GtkWindowImpl> self = weak_from_this();
    post_to_loop([self, action] {
      if (auto window = self.lock(); window && window->window_ != nullptr) action(window->window_);
    });
    return success();
  }
  // Runs the query at once on the calling thread, since its answer has to be returned; nothing is
  // posted to the loop.
  template <class F>
  Result<bool> read(F query) {
    if (window_ == nullptr) return make_error("the window is gone");
    return query(window_);
  }
  // Answers from the flags of the latest window-state event, so a change shows up only after GTK
  // has reported it. Before the first event no flag is set and the answer is false.
  Result<bool> state_has(GdkWindowState flag) {
    if (window_ == nullptr) return make_error("the window is gone");
    return (window_state_ & flag) != 0;
  }
  void evaluate(const std::string& script);

  GtkBackend& backend_;
  std::string label_;
  GtkWindow* window_ = nullptr;      // owned by GTK's toplevel list until destroyed
  WebKitWebView* webview_ = nullptr;  // owned by the window
  GObjectPtr<WebKitUserContentManager> content_;
  // Must stay declared after label_: the constructor copies its argument into label_ first and
  // then moves the same string into the bridge. With the order reversed, label_ would be copied
  // from a moved-from string.
  PageBridge bridge_;
  GdkWindowState window_state_ = GdkWindowState(0);
  int press_button_ = 1, press_x_ = 0, press_y_ = 0;
  guint32 press_time_ = GDK_CURRENT_TIME;
  // Atomic because set_overlay_icon does its work on the calling thread instead of posting it to
  // the loop.
  std::atomic<bool> overlay_cleared_{false};
};

// Holds one status icon and its menu. The signal handlers receive the tray as a plain pointer, so
// it must stay at one address while they are connected; the backend's trays_ list keeps it.
class GtkTray final : public TrayIcon {
 public:
  explicit GtkTray(TrayConfig config) : config_(std::move(config)) {}
  ~GtkTray() override;
  Result<void> create();
  [[nodiscard]] std::string id() const override { return config_.id; }

 private:
  static gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static void on_popup(GtkStatusIcon*, guint button, guint time, gpointer self);
  static void on_activate(GtkStatusIcon*, gpointer self);
  static void on_item(GtkMenuItem* item, gpointer self);

  TrayConfig config_;
  GObjectPtr<GtkStatusIcon> icon_;
  GtkWidget* menu_ = nullptr;  // ref-sunk, released in the destructor
};

class GtkBackend final : public Backend {
 public:
  // The constructing thread is recorded as the main thread, so the backend has to be made on the
  // thread that later calls run. Otherwise on_main_thread() would send web-view work to the wrong
  // thread.
  explicit GtkBackend(BackendOptions options) : options_(std::move(options)), main_thread_(std::this_thread::get_id()) {}

  void set_invoke_handler(std::function<void(Invocation)> handler) override { invoke_ = std::move(handler); }
  void set_window_event_handler(std::function<void(Window&, WindowEvent&)> handler) override {
    window_event_ = std::move(handler);
  }

  Result<std::shared_ptr<Window>> create_window(const WindowConfig& config, const Manifest& manifest) override;
  // Returns a copy made under the lock, so callers can go through the windows while others open or
  // close. Each entry shares ownership, which keeps the object alive, though its GTK window may be
  // gone by then.
  [[nodiscard]] std::vector<std::shared_ptr<Window>> windows() const override {
    std::lock_guard lock(mutex_);
    return {windows_.begin(), windows_.end()};
  }
  int run(std::function<void()> on_ready) override;
  // The code is stored first and the quit is posted, so run returns that code after the loop ends.
  // Posting also lets threads other than the main one ask for the exit.
  bool request_exit(int code) override {
    exit_code_ = code;
    post_to_loop([] { gtk_main_quit(); });
    return true;
  }
  Result<void> post(std::function<void()> task) override {
    post_to_loop(std::move(task));
    return success();
  }
  [[nodiscard]] bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  Result<std::shared_ptr<TrayIcon>> create_tray(TrayConfig config) override;
  void show_message_dialog(const MessageDialog& dialog, std::function<void(bool)> done) override;
  void show_save_dialog(const FileDialog& dialog, std::function<void(std::optional<std::string>)> done) override;
  void show_open_dialog(const FileDialog& dialog, std::function<void(std::vector<std::string>)> done) override;

  // Without a handler the call is dropped here, and with it whatever the Invocation holds.
  void deliver(Invocation call) {
    if (invoke_) invoke_(std::move(call));
  }
  void window_event(Window& window, WindowEvent& event) {
    if (window_event_) window_event_(window, event);
  }
  // Drops the list's reference to a destroyed window. Emptiness is noted under the same lock as
  // the removal, so the decision to quit matches the list as this call left it.
  void forget(const GtkWindowImpl* window) {
    bool none_left = false;
    {
      std::lock_guard lock(mutex_);
      std::erase_if(windows_, [&](const auto& w) { return w.get() == window; });
      none_left = windows_.empty();
    }
    if (none_left) request_exit(0);
  }
  const BackendOptions& options() const { return options_; }
  const Manifest* manifest() const { return manifest_; }
  // Dialogs attach to the oldest window still listed. With no window the result is null, which GTK
  // accepts as a dialog without a parent.
  GtkWindow* parent_window() const {
    std::lock_guard lock(mutex_);
    return windows_.empty() ? nullptr : windows_.front()->gtk_window();
  }

 private:
  WebKitWebContext* context();
  static void serve(WebKitURISchemeRequest* request, gpointer self);

  BackendOptions options_;
  std::thread::id main_thread_;
  std::function<void(Invocation)> invoke_;
  std::function<void(Window&, WindowEvent&)> window_event_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<GtkWindowImpl>> windows_;
  std::vector<std::shared_ptr<GtkTray>> trays_;
  GObjectPtr<WebKitWebContext> context_;
  // Borrowed from the latest create_window call. Asset requests read it at any later time, so the
  // manifest has to outlive the windows' pages.
  const Manifest* manifest_ = nullptr;
  int exit_code_ = 0;
  // Stays false until run has opened the display, and create_window refuses to work until then.
  bool display_ok_ = false;
};

// ---- window ---------------------------------------------------------------

GtkWindowImpl::GtkWindowImpl(GtkBackend& backend, std::string label)
    : backend_(backend),
      label_(label),
      bridge_(std::move(label), [this](const std::string& script) { evaluate(script); },
              [&backend](Invocation call) { backend.deliver(std::move(call)); }) {}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  return static_cast<GtkWindowImpl*>(self)->on_delete();
}

void on_destroy_signal(GtkWidget*, gpointer self) { static_cast<GtkWindowImpl*>(self)->on_destroy(); }

// FALSE lets GTK go on with its own handling; the handlers for state, focus, size and presses only
// observe.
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

// GTK sends configure events for moves as well as size changes, so Resized can be raised
// repeatedly with the same width and height.
gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  static_cast<GtkWindowImpl*>(self)->raise_window_event(WindowEventKind::Resized,
                                                        {{"width", event->width}, {"height", event->height}});
  return FALSE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  static_cast<GtkWindowImpl*>(self)->remember_press(event);
  return FALSE;
}

// TRUE tells WebKit that the message is taken, which allows the answer to come later through the
// retained reply handle.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer self) {
  static_cast<GtkWindowImpl*>(self)->on_script_message(message, reply);
  return TRUE;
}

// Of the load stages only the first is passed on, so the bridge learns of a new page before that
// page's scripts can send messages.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_STARTED) static_cast<GtkWindowImpl*>(self)->on_load_started();
}

// Only the shell's own pages load in the window; links elsewhere are the
// opener's, and no page opens windows of its own.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Ignoring the decision and returning TRUE cancels the request; FALSE at the end leaves the
  // choice to WebKit's default.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    const char* frame = webkit_navigation_action_get_frame_name(action);
    // A navigation with no frame name is treated as one of the main frame. It may go to the
    // shell's own pages or to "about:" addresses such as about:blank; navigation in a named frame
    // is not restricted here.
    const bool main_frame = frame == nullptr;
    if (main_frame && !is_local_page(uri) && !g_str_has_prefix(uri, "about:")) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// Files dropped on the window never navigate the page; the page hears of them.
void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint,
                           guint time, gpointer self) {
  const glib::StrvPtr uris(gtk_selection_data_get_uris(data));
  // A drop without a URI list, such as dragged text, is left to the web view's own handling.
  if (!uris) return;
  nlohmann::json paths = nlohmann::json::array();
  for (char** uri = uris.get(); *uri != nullptr; ++uri) {
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    // File names are bytes; the page gets them as text, invalid sequences replaced.
    if (path) paths.push_back(GCharPtr(g_utf8_make_valid(path.get(), -1)).get());
  }
  // This handler runs before the web view's default one, and stopping the emission keeps that from
  // opening the file. The drag then has to be finished here, because the default handler no longer
  // does it; the FALSE says the source must not delete its data.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  gtk_drag_finish(context, TRUE, FALSE, time);
  static_cast<GtkWindowImpl*>(self)->raise_window_event(
      WindowEventKind::DragDrop, {{"type", "drop"}, {"paths", paths}, {"position", {{"x", x}, {"y", y}}}});
}

// Builds the window from the outside in: window properties, then the script channel, then the web
// view that uses it, then the signals, and only then the first load. Loading earlier could lose
// events or run a page without the injected script.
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
  // An unset side of a given limit gets a neutral value. With only min_width 400 the minimum is
  // 400 by 0, and with only max_height 600 the maximum is G_MAXINT by 600. A limit with neither
  // side set gets no hint flag, so GTK ignores its zeros.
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
    // The pixbuf refers to the icon's pixels without copying them, so the manifest's icon must
    // outlive the window. The pixels are RGBA with 8 bits a channel and no row padding: a 32 pixel
    // wide icon has rows of 128 bytes.
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4, nullptr, nullptr));
    if (pixbuf) gtk_window_set_icon(window_, pixbuf.get());
  }

  content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The list ends with a null pointer, as WebKit expects. Together with top-frame injection at
  // document start, it puts the script only into the shell's own pages and ahead of their scripts.
  const char* allow[] = {"app://localhost/*", nullptr};
  auto script = webkit_user_script_new(kInternalsScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_.get(), script);
  webkit_user_script_unref(script);
  // The part after "::" must equal the name registered below, or the messages never reach this
  // handler. Connecting before registering leaves no moment in which a message could arrive
  // unheard.
  g_signal_connect(content_.get(), "script-message-with-reply-received::webshell", G_CALLBACK(&gtk::on_script_message),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), "webshell", nullptr);

  // The context and the content manager are given at construction because WebKit does not let them
  // be changed afterwards. The new view is floating, and adding it to the window below hands over
  // its ownership.
  webview_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                          content_.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(webview_);
  webkit_settings_set_enable_javascript(settings, config.javascript ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The presence of the variable is what counts, so even an empty value turns console output on.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("WEBSHELL_CONSOLE") != nullptr);
  // Dividing by 255.0 keeps the fraction: a channel of 51 becomes 0.2 and 255 becomes 1.0, the
  // range GdkRGBA uses.
  GdkRGBA background{config.background.r / 255.0, config.background.g / 255.0, config.background.b / 255.0,
                     config.background.a / 255.0};
  webkit_web_view_set_background_color(webview_, &background);

  g_signal_connect(webview_, "decide-policy", G_CALLBACK(&on_decide_policy), this);
  g_signal_connect(webview_, "load-changed", G_CALLBACK(&on_load_changed), this);
  g_signal_connect(webview_, "button-press-event", G_CALLBACK(&on_button_press), this);
  // Without this handler, dropped files follow the web view's own behaviour and no DragDrop event
  // is raised.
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
  // GTK remembers both requests for a window that is not yet shown, so making it visible last lets
  // it appear in its final state. A window configured as not visible still loads its page.
  if (config.maximized) gtk_window_maximize(window_);
  if (config.fullscreen) gtk_window_fullscreen(window_);
  if (config.visible) gtk_widget_show(GTK_WIDGET(window_));
  return success();
}

// Runs before anything is torn down, so the handler can still keep the window. TRUE stops GTK's
// default action; FALSE lets GTK destroy the window, which leads to on_destroy.
gboolean GtkWindowImpl::on_delete() {
  WindowEvent event;
  event.kind = WindowEventKind::CloseRequested;
  backend_.window_event(*this, event);
  return event.close_prevented ? TRUE : FALSE;
}

// The event goes out while the pointers are still set, so its handler can still query the window.
// Clearing them afterwards turns later requests into "the window is gone" and makes waiting tasks
// do nothing.
void GtkWindowImpl::on_destroy() {
  WindowEvent event;
  event.kind = WindowEventKind::Destroyed;
  backend_.window_event(*this, event);
  window_ = nullptr;
  webview_ = nullptr;
  // Has to be the last statement: it drops the list's reference, which may be the final one, and
  // this object may no longer exist when it returns.
  backend_.forget(this);
}

// The shell's own handler is told first and at once; the page hears of it in a later loop task.
// The page receives event.payload, so changes the handler made to it are passed on.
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
  // Remembers only a success, so after a failed attempt the next call tries again.
  if (overlay_cleared_.load()) return success();
  auto sent = desktop::update_launcher_entry(backend_.options().identifier, std::nullopt);
  if (sent) overlay_cleared_ = true;
  return sent;
}

Result<void> GtkWindowImpl::start_dragging() {
  // The press is copied when the drag is requested, so a newer press before the task runs does not
  // change which one the drag follows.
  return request([button = press_button_, x = press_x_, y = press_y_, time = press_time_](GtkWindow* w) {
    gtk_window_begin_move_drag(w, button, x, y, time);
  });
}

Result<nlohmann::json> GtkWindowImpl::query(std::string_view what) {
  if (window_ == nullptr) return make_error("the window is gone");
  int a = 0, b = 0;
  // GTK measures in logical units and the sizes and positions are returned in device pixels: at
  // scale 2 a window of 800 by 600 reports 1600 by 1200.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  if (what == "inner_size") {
    gtk_window_get_size(window_, &a, &b);
    return nlohmann::json{{"width", a * scale}, {"height", b * scale}};
  }
  if (what == "outer_size") {
    // The GDK window exists only once the GTK window has been realised; before that the frame
    // stays zero and the size is reported as 0 by 0.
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
  if (what == "is_maximizable" || what == "is_minimizable") return nlohmann::json(gtk_window_get_resizable(window_) != 0);
  if (what == "is_enabled") return nlohmann::json(gtk_widget_get_sensitive(GTK_WIDGET(window_)) != 0);
  if (what == "is_always_on_top") return nlohmann::json(false);
  if (what == "theme") {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return nlohmann::json(dark ? "dark" : "light");
  }
  // These names are known but have no value on this platform, so they answer null, whereas an
  // unknown name ends in the error below.
  if (what == "activity_name" || what == "scene_identifier") return nlohmann::json(nullptr);
  return make_error(std::string("window|") + std::string(what) + " is not available on this platform");
}

// The event name and payload are copied into the task, so callers may be on any thread and need
// not keep them. The web view is tested when the task runs, because the window can close in
// between.
void GtkWindowImpl::emit(const std::string& event, const nlohmann::json& payload) {
  std::weak_ptr<GtkWindowImpl> self = weak_from_this();
  post_to_loop([self, event, payload] {
    auto window = self.lock();
    if (!window || window->webview_ == nullptr) return;
    window->bridge_.emit(event, payload);
  });
}

// Starts the script and does not wait: with no callback given, its result and any script error go
// unreported. The explicit length spares WebKit from looking for the end of the text.
void GtkWindowImpl::evaluate(const std::string& script) {
  if (webview_ == nullptr) return;
  webkit_web_view_evaluate_javascript(webview_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Keeps the page's reply handle, and the script context its answer is made
// in, until the call is answered. Both are web-view objects: they are made,
// used and released on the main thread only, so the last reference, wherever
// it is dropped, hands the release to the main loop.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
  // Takes a reference of its own to both objects, because the signal only lends them for the
  // length of the handler.
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(GObjectPtr<JSCContext>::ref(c)) {}
  ~PendingReply() { webkit_script_message_reply_unref(reply); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

std::shared_ptr<PendingReply> make_pending_reply(WebKitScriptMessageReply* reply, JSCContext* context,
                                                 const GtkBackend& backend) {
  // The unique_ptr owns the object until the shared_ptr takes it over with the deleter below. That
  // deleter refers to the backend, which must therefore outlive every pending reply.
  auto owned = std::make_unique<PendingReply>(reply, context);
  return {owned.release(), [&backend](PendingReply* pending) {
            if (backend.on_main_thread()) {
              std::unique_ptr<PendingReply>{pending};
            } else {
              // If the loop has stopped for good, the posted release never runs and the reply
              // stays unreleased.
              post_to_loop([pending] { std::unique_ptr<PendingReply>{pending}; });
            }
          }};
}

// Must run on the main thread. Success resolves the page's promise with a string made in the
// page's own script context, while failure rejects it with the text.
void answer(const std::shared_ptr<PendingReply>& pending, bool ok, const std::string& payload) {
  if (ok) {
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(pending->context.get(), payload.c_str()));
    webkit_script_message_reply_return_value(pending->reply, value.get());
  } else {
    webkit_script_message_reply_return_error_message(pending->reply, payload.c_str());
  }
}

// Replies the page must never get: a reply handle released unanswered
// settles the page's promise, so these are kept until the process ends.
void keep_unanswered(std::shared_ptr<PendingReply> pending) {
  static std::mutex mutex;
  // The vector is deliberately leaked: destroying it at exit would release the parked replies and
  // so settle their promises. The mutex is there because replies can be parked from several
  // threads.
  static auto* parked = std::make_unique<std::vector<std::shared_ptr<PendingReply>>>().release();
  std::lock_guard lock(mutex);
  parked->push_back(std::move(pending));
}

// Turns one page message into a bridge call. The responder carries two ways out, answering the
// reply or parking it unanswered, and both share the pending handle, which stays alive as long as
// either does.
void GtkWindowImpl::on_script_message(JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = make_pending_reply(reply, jsc_value_get_context(message), backend_);
  Responder responder(
      [pending, &backend = backend_](bool ok, std::string payload) {
        if (backend.on_main_thread()) {
          answer(pending, ok, payload);
        } else {
          // Answers from other threads hop to the loop with the payload moved into the task; on
          // the main thread the reply is settled at once.
          post_to_loop([pending, ok, payload = std::move(payload)] { answer(pending, ok, payload); });
        }
      },
      [pending] { keep_unanswered(pending); });

  if (!jsc_value_is_string(message)) return responder.reject("invalid message: expected JSON text");
  // A failed conversion gives null and is passed on as empty text. The last argument says whether
  // the view shows a local page at this moment, read here because web-view calls belong on the
  // main thread.
  GCharPtr text(jsc_value_to_string(message));
  const std::size_t length = text ? std::strlen(text.get()) : 0;
  bridge_.on_message(std::string_view(text ? text.get() : "", length), responder,
                     is_local_page(webkit_web_view_get_uri(webview_)));
}

// ---- tray -----------------------------------------------------------------

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

GtkTray::~GtkTray() {
  // Destroying the menu also destroys its items, and the reference taken in create keeps the
  // object valid for the final unref.
  if (menu_ != nullptr) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

Result<void> GtkTray::create() {
  menu_ = gtk_menu_new();
  if (menu_ == nullptr) return make_error("the tray menu could not be created");
  // A new menu is floating with no owner; sinking it makes the tray the owner. If a later step
  // fails and create returns early, the destructor still releases it.
  g_object_ref_sink(menu_);
  for (const auto& item : config_.menu) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
    if (widget == nullptr) return make_error("the menu item " + item.id + " could not be created");
    gtk_widget_set_sensitive(widget, item.enabled ? TRUE : FALSE);
    // The item carries its own copy of the id, which g_free releases along with the widget, so
    // on_item can tell which entry was chosen without searching the configuration.
    g_object_set_data_full(G_OBJECT(widget), "webshell-id", g_strdup(item.id.c_str()), g_free);
    g_signal_connect(widget, "activate", G_CALLBACK(&GtkTray::on_item), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    gtk_widget_show(widget);
  }
  icon_ = GObjectPtr<GtkStatusIcon>::adopt(gtk_status_icon_new());
  if (!icon_) return make_error("the tray icon could not be created");
  if (config_.icon) {
    const auto& image = *config_.icon;
    // Uses the pixels in config_ without copying them, so config_.icon must stay unchanged while
    // the icon may still use them. Rows are width times 4 bytes.
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4, nullptr, nullptr));
    if (pixbuf) gtk_status_icon_set_from_pixbuf(icon_.get(), pixbuf.get());
  } else {
    // Without an image of its own the tray shows this named icon from the desktop's theme.
    gtk_status_icon_set_from_icon_name(icon_.get(), "mail-unread");
  }
  gtk_status_icon_set_tooltip_text(icon_.get(), config_.tooltip.c_str());
  gtk_status_icon_set_title(icon_.get(), config_.tooltip.c_str());
  gtk_status_icon_set_name(icon_.get(), config_.id.c_str());
  g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(&GtkTray::on_press), this);
  g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(&GtkTray::on_release), this);
  g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(&GtkTray::on_popup), this);
  g_signal_connect(icon_.get(), "activate", G_CALLBACK(&GtkTray::on_activate), this);
  gtk_status_icon_set_visible(icon_.get(), TRUE);
  return success();
}

// GDK numbers buttons from 1; a value outside 1 to 3, such as 8 for a side button, becomes Other.
MouseButton button_of(guint button) {
  switch (button) {
    case 1:
      return MouseButton::Left;
    case 2:
      return MouseButton::Middle;
    case 3:
      return MouseButton::Right;
    default:
      return MouseButton::Other;
  }
}

gboolean GtkTray::on_press(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* tray = static_cast<GtkTray*>(self);
  TrayEvent tray_event;
  // GDK reports the second press of a double click as an ordinary press and then as
  // GDK_2BUTTON_PRESS, so listeners get a Click before the DoubleClick.
  tray_event.kind = event->type == GDK_2BUTTON_PRESS ? TrayEvent::Kind::DoubleClick : TrayEvent::Kind::Click;
  tray_event.button = button_of(event->button);
  tray_event.state = ButtonState::Down;
  if (tray->config_.on_event) tray->config_.on_event(tray_event);
  return FALSE;
}

gboolean GtkTray::on_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* tray = static_cast<GtkTray*>(self);
  TrayEvent tray_event;
  tray_event.kind = TrayEvent::Kind::Click;
  tray_event.button = button_of(event->button);
  tray_event.state = ButtonState::Up;
  if (tray->config_.on_event) tray->config_.on_event(tray_event);
  // The menu opens on release and after the listener has been told. The event is passed along so
  // that GTK can place the menu and tie it to this click.
  if (event->button == 1 && tray->config_.menu_on_left_click) {
    gtk_menu_popup_at_pointer(GTK_MENU(tray->menu_), reinterpret_cast<GdkEvent*>(event));
  }
  return FALSE;
}

void GtkTray::on_popup(GtkStatusIcon*, guint, guint, gpointer self) {
  auto* tray = static_cast<GtkTray*>(self);
  // No button event is at hand here; given null, GTK uses the event it is currently handling.
  gtk_menu_popup_at_pointer(GTK_MENU(tray->menu_), nullptr);
}

void GtkTray::on_activate(GtkStatusIcon*, gpointer) {}

void GtkTray::on_item(GtkMenuItem* item, gpointer self) {
  auto* tray = static_cast<GtkTray*>(self);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "webshell-id"));
  if (id != nullptr && tray->config_.on_menu) tray->config_.on_menu(id);
}

G_GNUC_END_IGNORE_DEPRECATIONS

// ---- backend --------------------------------------------------------------

WebKitWebContext* GtkBackend::context() {
  // Created on first use and then shared by the windows, so they have one data store and the "app"
  // scheme is registered once. It has to be registered before a page loads, which holds because
  // create receives the finished context.
  if (context_) return context_.get();
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", options_.data_dir.c_str(), "base-cache-directory", options_.cache_dir.c_str(), nullptr));
  context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  webkit_web_context_register_uri_scheme(context_.get(), "app", &GtkBackend::serve, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  // Lets the shell's pages count as a secure origin, so WebKit does not treat their content as
  // insecure, and lets the scheme take part in cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  return context_.get();
}

void GtkBackend::serve(WebKitURISchemeRequest* request, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // The answer stays 404 unless the address has the shell's prefix and a manifest with assets is
  // present, so each request is finished with some response.
  AssetResponse response{404, "text/plain", "Not found"};
  const std::string_view text = uri != nullptr ? uri : "";
  constexpr std::string_view prefix = "app://localhost/";
  if (text.starts_with(prefix) && backend->manifest_ != nullptr && backend->manifest_->assets) {
    response = serve_asset(*backend->manifest_->assets, text.substr(prefix.size() - 1));
  }
  // g_bytes_new copies the body, so the stream can still be read after response is gone. The
  // stream holds its own reference, which is why this one is released right away.
  auto bytes = g_bytes_new(response.body.data(), response.body.size());
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status),
                                        response.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(reply.get(), response.mime.c_str());
  // The response takes over the headers below, so they are not freed here. The nosniff header
  // keeps the web view to the given type instead of guessing one from the content.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response.mime.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

Result<std::shared_ptr<Window>> GtkBackend::create_window(const WindowConfig& config, const Manifest& manifest) {
  if (!display_ok_) return make_error("cannot open the display");
  manifest_ = &manifest;
  auto window = std::make_shared<GtkWindowImpl>(*this, config.label);
  // The window enters the list only after create has succeeded, so windows() and parent_window()
  // never see one that is half built.
  if (auto created = window->create(config, manifest, context()); !created) return created.error();
  {
    std::lock_guard lock(mutex_);
    windows_.push_back(window);
  }
  return std::shared_ptr<Window>(window);
}

int GtkBackend::run(std::function<void()> on_ready) {
  // GTK starts here rather than when the backend is made, so a later launch
  // that only hands over its arguments never connects to the display.
  int argc = 0;
  char** argv = nullptr;
  display_ok_ = gtk_init_check(&argc, &argv) != 0;
  if (!display_ok_) {
    // Nothing to show the window on: say so and end with an exit code.
    const char* display = g_getenv("DISPLAY");
    const std::string text = display != nullptr && display[0] != '\0'
                                 ? std::string("cannot open the display ") + display
                                 : std::string("cannot open a display: DISPLAY is not set");
    std::fputs((text + "\n").c_str(), stderr);
    return 1;
  }
  // A session that ends asks politely; leave the loop as the tray's quit does.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // GLib calls this from the main loop and not inside the signal handler itself, so it may
    // allocate memory and post tasks. G_SOURCE_CONTINUE keeps it installed for further signals.
    g_unix_signal_add(signal, +[](gpointer self) -> gboolean {
      static_cast<GtkBackend*>(self)->request_exit(0);
      return G_SOURCE_CONTINUE;
    }, this);
  }
  // Posted instead of called, so on_ready runs inside the running loop, after display_ok_ is set,
  // and can create windows.
  post_to_loop(std::move(on_ready));
  gtk_main();
  return exit_code_;
}

Result<std::shared_ptr<TrayIcon>> GtkBackend::create_tray(TrayConfig config) {
  auto tray = std::make_shared<GtkTray>(std::move(config));
  if (auto created = tray->create(); !created) return created.error();
  // The list keeps the tray even if the caller drops the returned pointer, so its icon stays and
  // the handlers' pointer to it remains valid.
  trays_.push_back(tray);
  return std::shared_ptr<TrayIcon>(tray);
}

struct DialogDone {
  std::function<void(bool)> done;
};

void GtkBackend::show_message_dialog(const MessageDialog& dialog, std::function<void(bool)> done) {
  GtkMessageType type = dialog.kind == MessageDialog::Kind::Error     ? GTK_MESSAGE_ERROR
                        : dialog.kind == MessageDialog::Kind::Warning ? GTK_MESSAGE_WARNING
                                                                      : GTK_MESSAGE_INFO;
  // The text goes through "%s" because GTK takes a format here: a message such as "50% done" would
  // otherwise be read as one.
  GtkWidget* widget = gtk_message_dialog_new(parent_window(), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             dialog.message.c_str());
  gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
  if (dialog.buttons == MessageDialog::Buttons::OkCancel) {
    gtk_dialog_add_button(GTK_DIALOG(widget), dialog.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(widget), dialog.ok_label.c_str(), GTK_RESPONSE_OK);
  auto holder = std::make_unique<DialogDone>(DialogDone{std::move(done)});
  // Returns without waiting, and the answer comes through the response signal. GLib owns the
  // holder and frees it with the connection, so a dialog destroyed without a response releases
  // done without calling it.
  g_signal_connect_data(
      widget, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* state = static_cast<DialogDone*>(data);
        // The callback is moved out before the dialog is destroyed, since that may free the
        // holder, and it runs last, when it can open another dialog. Closing the dialog by its
        // frame gives a response other than OK, hence false.
        auto callback = std::move(state->done);
        gtk_widget_destroy(GTK_WIDGET(d));
        if (callback) callback(response == GTK_RESPONSE_OK);
      }),
      holder.release(), +[](gpointer data, GClosure*) { std::unique_ptr<DialogDone>(static_cast<DialogDone*>(data)); },
      GConnectFlags(0));
  gtk_widget_show(widget);
}

// Waits in a nested main loop until the user decides, then calls done exactly once before
// returning. Other loop tasks keep running meanwhile. Cancelling gives an empty optional.
void GtkBackend::show_save_dialog(const FileDialog& dialog, std::function<void(std::optional<std::string>)> done) {
  auto chooser = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      dialog.title.empty() ? "Save" : dialog.title.c_str(), parent_window(), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr,
      nullptr));
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser.get()), TRUE);
  if (dialog.default_path) {
    GCharPtr base(g_path_get_basename(dialog.default_path->c_str()));
    // An absolute default such as "/tmp/out/report.txt" opens the folder "/tmp/out" with the name
    // "report.txt" filled in; a relative one sets only the name, since its folder has no fixed
    // meaning.
    if (g_path_is_absolute(dialog.default_path->c_str())) {
      GCharPtr folder(g_path_get_dirname(dialog.default_path->c_str()));
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser.get()), folder.get());
    }
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser.get()), base.get());
  }
  const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get()));
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    GCharPtr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser.get())));
    if (file) chosen = file.get();
  }
  done(chosen);
}

// Like the save dialog it blocks in a nested loop and calls done once; cancelling gives an empty
// list. A single choice also arrives as a list, with one entry.
void GtkBackend::show_open_dialog(const FileDialog& dialog, std::function<void(std::vector<std::string>)> done) {
  auto chooser = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      dialog.title.empty() ? "Open" : dialog.title.c_str(), parent_window(),
      dialog.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser.get()), dialog.multiple ? TRUE : FALSE);
  for (const auto& [name, extensions] : dialog.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    // Extensions are given without the dot: "png" becomes the pattern "*.png". The chooser takes
    // over each filter, so none is released here.
    for (const auto& extension : extensions) gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser.get()), filter);
  }
  const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get()));
  std::vector<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    // The caller owns both the list and its strings, so the names are copied first and then
    // everything is freed together.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser.get()));
    for (GSList* it = files; it != nullptr; it = it->next) chosen.emplace_back(static_cast<char*>(it->data));
    g_slist_free_full(files, g_free);
  }
  done(std::move(chosen));
}

}  // namespace

// Making the backend does not touch GTK, so it succeeds without a display; a missing one is
// reported by run.
Result<std::shared_ptr<Backend>> make_backend(BackendOptions options) {
  return std::shared_ptr<Backend>(std::make_shared<GtkBackend>(std::move(options)));
}

}  // namespace webshell::gtk
