// The GTK backend's own types, shared by its files (one per concern: loop,
// window, bridge glue, scheme, tray, dialogs, drop). Main thread only, unless
// a member says otherwise.
#pragma once

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "webshell/core/assets.hpp"
#include "webshell/core/bridge.hpp"
#include "webshell/core/call_timings.hpp"
#include "webshell/gtk/gobject_ptr.hpp"
#include "webshell/gtk/gtk_backend.hpp"
#include "webshell/linux/launcher_entry.hpp"
#include "webshell/linux/status_notifier.hpp"

namespace webshell::gtk {

extern const char* const kInternalsScript;

// An origin is scheme and host only, so there is no trailing slash; is_local_page tests for the
// form with the slash.
inline constexpr const char* kOrigin = "app://localhost";

// Runs `fn` on the main thread from the GLib main loop; callable from any thread.
void post_to_loop(std::function<void()> fn);

inline bool is_local_page(const char* uri) { return uri != nullptr && g_str_has_prefix(uri, "app://localhost/"); }

class GtkBackend;

// Methods that change the window go through request(), which queues the GTK call for the main
// loop; state queries answer at once from GTK or from the cached window_state_. Instances must be
// owned by a shared_ptr, because request() relies on weak_from_this() and silently drops its
// action if that is empty.
class GtkWindowImpl final : public Window, public std::enable_shared_from_this<GtkWindowImpl> {
 public:
  GtkWindowImpl(GtkBackend& backend, std::string label);
  ~GtkWindowImpl() override = default;

  Result<void> create(const WindowConfig& config, const Manifest& manifest, WebKitWebContext* context);

  [[nodiscard]] std::string label() const override { return label_; }
  [[nodiscard]] std::vector<std::string> webview_labels() const override { return {label_}; }

  // Success here, as in the other request() methods, means the call was queued. An is_visible()
  // straight afterwards can still give the old answer.
  Result<void> show() override {
    return request([](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
  }
  Result<void> hide() override {
    return request([](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
  }
  Result<void> unminimize() override {
    return request([](GtkWindow* w) { gtk_window_deiconify(w); });
  }
  Result<void> minimize() override {
    return request([](GtkWindow* w) { gtk_window_iconify(w); });
  }
  Result<void> set_focus() override;
  Result<void> set_activation_token(std::string token) override;
  Result<void> set_overlay_icon(const std::optional<Icon>& icon) override;

  // This is the widget's own visible flag, so a minimized or fully covered window still counts as
  // visible.
  Result<bool> is_visible() override {
    return read([](GtkWindow* w) { return gtk_widget_get_visible(GTK_WIDGET(w)) != 0; });
  }
  Result<bool> is_minimized() override { return state_has(GDK_WINDOW_STATE_ICONIFIED); }
  Result<bool> is_maximized() override {
    return read([](GtkWindow* w) { return gtk_window_is_maximized(w) != 0; });
  }
  Result<bool> is_fullscreen() override { return state_has(GDK_WINDOW_STATE_FULLSCREEN); }
  Result<bool> is_focused() override {
    return read([](GtkWindow* w) { return gtk_window_has_toplevel_focus(w) != 0; });
  }
  Result<void> toggle_maximize() override {
    // The maximized test sits inside the queued action, so it sees the state at the time the
    // action runs, not at the time of the call.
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
  // Copies the fields out because the GdkEventButton is only valid during its handler. The
  // position is in root-window coordinates with the fraction cut off (310.7 becomes 310), the
  // integer form that gtk_window_begin_move_drag takes.
  void remember_press(const GdkEventButton* event) {
    press_button_ = static_cast<int>(event->button);
    press_x_ = static_cast<int>(event->x_root);
    press_y_ = static_cast<int>(event->y_root);
    press_time_ = event->time;
  }
  // Replaces the whole mask, so callers must pass the complete new state and not just the bits
  // that changed.
  void on_window_state(GdkWindowState state) { window_state_ = state; }
  void raise_window_event(WindowEventKind kind, nlohmann::json payload = nullptr);

  [[nodiscard]] GtkWindow* gtk_window() const { return window_; }
  [[nodiscard]] WebKitWebView* webview() const { return webview_; }

 private:
  // The action is copied into a std::function, so it must be copyable and own whatever it
  // captures: it runs after this call has returned.
  template <class F>
  Result<void> request(F action) {
    if (window_ == nullptr) return make_error("the window is gone");
    // A weak reference keeps a queued action from prolonging the window's life.
    std::weak_ptr<GtkWindowImpl> self = weak_from_this();
    post_to_loop([self, action] {
      // Checked a second time because the window can be destroyed between queueing and running;
      // the action is then skipped without an error, since the caller already has its result.
      if (auto window = self.lock(); window && window->window_ != nullptr) action(window->window_);
    });
    return success();
  }
  // Unlike request(), this runs the query immediately on the calling thread, as it has to return
  // the answer.
  template <class F>
  Result<bool> read(F query) {
    if (window_ == nullptr) return make_error("the window is gone");
    return query(window_);
  }
  Result<bool> state_has(GdkWindowState flag) {
    if (window_ == nullptr) return make_error("the window is gone");
    // Tests one bit of the mask: with maximized (4) and focused (128) set the state is 132, so 132
    // & 16 is 0 and fullscreen reads false.
    return (window_state_ & flag) != 0;
  }
  void evaluate(const std::string& script);

  // A plain reference, so the backend must outlive its windows.
  GtkBackend& backend_;
  std::string label_;
  GtkWindow* window_ = nullptr;       // owned by GTK's toplevel list until destroyed
  WebKitWebView* webview_ = nullptr;  // owned by the window
  GObjectPtr<WebKitUserContentManager> content_;
  PageBridge bridge_;
  // No bits set, so minimized and fullscreen read false until the first state is recorded.
  GdkWindowState window_state_ = GdkWindowState(0);
  int press_button_ = 1, press_x_ = 0, press_y_ = 0;
  guint32 press_time_ = GDK_CURRENT_TIME;
  std::atomic<bool> overlay_cleared_{false};
  std::mutex token_mutex_;
  std::string focus_token_;                // for the next set_focus, from an activation token
  guint32 focus_time_ = GDK_CURRENT_TIME;  // the token's user time, when it carries one
};

class GtkTray final : public TrayIcon {
 public:
  explicit GtkTray(TrayConfig config) : config_(std::move(config)) {}
  ~GtkTray() override;
  // menu_ is a raw pointer released in the destructor, so a copy would release the same menu
  // twice.
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;
  Result<void> create();
  [[nodiscard]] std::string id() const override { return config_.id; }
  [[nodiscard]] bool on_screen() const;

 private:
  static constexpr const char* kFallbackIconName = "mail-unread";
  Result<void> show_status_icon();
  void click(MouseButton button);
  // GTK calls plain C function pointers, so the handlers are static and receive the object through
  // the last argument. A TRUE result stops further handling of the event.
  static gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static void on_popup(GtkStatusIcon*, guint button, guint time, gpointer self);
  static void on_activate(GtkStatusIcon*, gpointer self);
  static void on_item(GtkMenuItem* item, gpointer self);
  // Has the shape of a property "notify" handler, which is why it takes an unused GParamSpec.
  static void on_embedded(GtkStatusIcon* icon, GParamSpec*, gpointer self);
  static void name_icon_window(GtkStatusIcon* icon, const std::string& name);

  TrayConfig config_;
  std::unique_ptr<desktop::StatusNotifierItem> item_;
  GObjectPtr<GtkStatusIcon> icon_;  // the XEmbed fallback, made when first needed
  GtkWidget* menu_ = nullptr;       // ref-sunk, released in the destructor
};

class GtkBackend final : public Backend {
 public:
  // The constructing thread is recorded as the main thread, so build the backend on the thread
  // that will run the GTK loop.
  explicit GtkBackend(BackendOptions options) : options_(std::move(options)), main_thread_(std::this_thread::get_id()) {
    // An empty variable counts as unset. timings_file_ and timings_ are set together, so a
    // non-null timings_ implies a file name.
    if (const char* file = g_getenv(CallTimings::kFileVariable); file != nullptr && file[0] != '\0') {
      timings_file_ = file;
      timings_ = std::make_unique<CallTimings>();
    }
  }

  void set_invoke_handler(std::function<void(Invocation)> handler) override { invoke_ = std::move(handler); }
  void set_window_event_handler(std::function<void(Window&, WindowEvent&)> handler) override {
    window_event_ = std::move(handler);
  }

  Result<std::shared_ptr<Window>> create_window(const WindowConfig& config, const Manifest& manifest) override;
  // Returns a snapshot taken under the lock, so callers can iterate while windows close. The
  // copies keep the objects alive, but their GTK window may be gone, in which case calls return an
  // error.
  [[nodiscard]] std::vector<std::shared_ptr<Window>> windows() const override {
    std::lock_guard lock(mutex_);
    return {windows_.begin(), windows_.end()};
  }
  int run(std::function<void()> on_ready) override;
  bool request_exit(int code) override {
    exit_code_ = code;
    // gtk_main_quit acts on the innermost running loop, so it is posted to run from inside that
    // loop; the exit code is stored first.
    post_to_loop([] { gtk_main_quit(); });
    return true;
  }
  Result<void> post(std::function<void()> task) override {
    post_to_loop(std::move(task));
    return success();
  }
  [[nodiscard]] bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  Result<std::shared_ptr<TrayIcon>> create_tray(TrayConfig config) override;
  [[nodiscard]] bool tray_on_screen() const override;
  void show_message_dialog(const MessageDialog& dialog, std::function<void(bool)> done) override;
  void show_save_dialog(const FileDialog& dialog, std::function<void(std::optional<std::string>)> done) override;
  void show_open_dialog(const FileDialog& dialog, std::function<void(std::vector<std::string>)> done) override;

  void deliver(Invocation call) {
    // Calling an empty std::function throws, so a call that arrives before a handler is set is
    // dropped.
    if (invoke_) invoke_(std::move(call));
  }
  // The event is passed by non-const reference, so changes the handler makes to it are visible to
  // the caller.
  void window_event(Window& window, WindowEvent& event) {
    if (window_event_) window_event_(window, event);
  }
  // Removes the window and ends the application with code 0 once none remain: of two windows,
  // forgetting the first leaves the loop running, the second quits it. This may drop the last
  // reference, so a caller that still uses the window must hold its own shared_ptr.
  void forget(const GtkWindowImpl* window) {
    bool none_left = false;
    {
      std::lock_guard lock(mutex_);
      std::erase_if(windows_, [&](const auto& w) { return w.get() == window; });
      none_left = windows_.empty();
    }
    // Runs after the lock is released, using the answer taken under it, so mutex_ is not held
    // while the quit is posted.
    if (none_left) request_exit(0);
  }
  const BackendOptions& options() const { return options_; }
  // The record of each call's time in the shell, kept only when the
  // environment names a file for it (the bridge benchmark); main thread only.
  [[nodiscard]] CallTimings* call_timings() const { return timings_.get(); }
  const Manifest* manifest() const { return manifest_; }
  // Made on first use, on the main thread (the commands that need it run there).
  desktop::LauncherEntry& launcher_entry() {
    if (!launcher_entry_) launcher_entry_ = std::make_unique<desktop::LauncherEntry>(options_.identifier);
    return *launcher_entry_;
  }
  // The first window in the list serves as parent. The result is borrowed and can be null, which
  // GTK dialogs accept as having no parent.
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
  // Guards windows_; mutable so that const readers such as windows() and parent_window() can lock
  // it.
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<GtkWindowImpl>> windows_;
  std::vector<std::shared_ptr<GtkTray>> trays_;
  GObjectPtr<WebKitWebContext> context_;
  // Borrowed, so the manifest must outlive its use here.
  const Manifest* manifest_ = nullptr;
  int exit_code_ = 0;
  bool display_ok_ = false;
  std::unique_ptr<CallTimings> timings_;
  std::string timings_file_;
  std::unique_ptr<desktop::LauncherEntry> launcher_entry_;
};

// Signal handlers one file connects and another implements.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer self);
// GTK calls this through an untyped callback pointer, so the parameters must match the
// "drag-data-received" signal exactly; the compiler will not catch a mismatch.
void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                           guint info, guint time, gpointer self);

}  // namespace webshell::gtk
