/*
 * Carries out the commands the page sends, by looking up each name in a fixed table that also says
 * where its body runs. The dispatcher either calls the body directly or hands a copy of the call
 * to the runtime. A body checks its arguments, acts on the window, the preferences or the
 * notifications held by the app, and answers through the call's responder. Its return value only
 * says whether the name was known; success or rejection travels through the responder.
 */
#include "lib/commands.hpp"

#include "lib/desktop_prefs.hpp"
#include "notifications/notifications.hpp"
#include "notifications/pending_link.hpp"
#include "webshell/core/runtime.hpp"

namespace quorvelle {

using webshell::Json;
using webshell::make_error;
using webshell::Result;

// A window holding webviews "main" and "side" gives null, because "side" differs from the window's
// label. Callers must therefore handle null even while the window exists.
std::shared_ptr<webshell::Window> main_window(const webshell::App& app) {
  auto window = app.webview_window("main");
  if (!window) return nullptr;
  const auto label = window->label();
  for (const auto& webview : window->webview_labels()) {
    if (webview != label) return nullptr;
  }
  return window;
}

void show_main_window(const webshell::App& app, const std::string& activation_token) {
  auto window = main_window(app);
  if (!window) return;
  // The token goes in first, so that it is already there when the window is shown and asks for the
  // focus.
  if (!activation_token.empty()) (void)window->set_activation_token(activation_token);
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

namespace {

using webshell::App;
using webshell::Invocation;

// Each body reads its arguments in order and rejects on the first bad one,
// before anything else happens.

void set_badge(App& app, const Invocation& call) {
  // The value goes unused, but a missing or malformed count still rejects the call.
  auto count = read_u32(call.args, call.command, "count");
  if (!count) return call.responder.reject(count.message());
  // The count itself is not shown on this platform; the overlay icon goes.
  if (auto window = main_window(app)) (void)window->set_overlay_icon(std::nullopt);
  call.responder.resolve(nullptr);
}

// Passes no activation token, so the focus request stands on its own. It resolves even when there
// is no main window to show.
void show_main_window_command(App& app, const Invocation& call) {
  show_main_window(app);
  call.responder.resolve(nullptr);
}

void set_desktop_prefs(App& app, const Invocation& call) {
  auto close_to_tray = read_bool(call.args, call.command, "closeToTray");
  if (!close_to_tray) return call.responder.reject(close_to_tray.message());
  // DesktopPrefs does its own locking, so no lock is needed around this call.
  app.state<DesktopPrefs>()->set_close_to_tray(close_to_tray.value());
  call.responder.resolve(nullptr);
}

void take_notification_link(App& app, const Invocation& call) {
  auto link = app.state<notifications::PendingLink>()->take();
  // With no link waiting the page receives null, which is an answer and not a rejection.
  call.responder.resolve(link ? Json(*link) : Json(nullptr));
}

// With both body and url bad, the page hears only about body, since reading stops at the first
// failure. Once all three are read, the callback gives the answer, so nothing is resolved here.
void send_link_notification(App& app, const Invocation& call) {
  auto title = read_text(call.args, call.command, "title");
  if (!title) return call.responder.reject(title.message());
  auto body = read_text(call.args, call.command, "body");
  if (!body) return call.responder.reject(body.message());
  auto url = read_text(call.args, call.command, "url");
  if (!url) return call.responder.reject(url.message());
  notifications::send_link_notification(
      app, title.value(), body.value(), url.value(),
      [responder = call.responder](const Result<void>& result) { responder.answer(result); });
}

void request_apple_notifications(App& /*app*/, const Invocation& call) {
  call.responder.resolve(notifications::request_apple_notifications());
}

// Decides the thread a body runs on, and so whether it may hold up the web view while it works.
enum class Runs {
  OnMainThread,  // the calling thread, where the web view delivers calls
  OnRuntime,     // a task of the asynchronous runtime; the handler returns at once
};

struct Command {
  std::string_view name;
  void (*body)(App& app, const Invocation& call);
  Runs runs;
};

// The first entry with a matching name wins, so names must be unique. A new command needs a body
// above and a row here.
constexpr Command kCommands[] = {
    {"set_badge", &set_badge, Runs::OnMainThread},
    {"show_main_window", &show_main_window_command, Runs::OnMainThread},
    {"set_desktop_prefs", &set_desktop_prefs, Runs::OnMainThread},
    {"take_notification_link", &take_notification_link, Runs::OnMainThread},
    {"send_link_notification", &send_link_notification, Runs::OnRuntime},
    {"request_apple_notifications", &request_apple_notifications, Runs::OnRuntime},
};

}  // namespace

bool command_dispatcher(App& app, const Invocation& call) {
  for (const auto& command : kCommands) {
    if (command.name != call.command) continue;
    if (command.runs == Runs::OnMainThread) {
      command.body(app, call);
    } else {
      // The call is copied because the caller's reference may end before the task runs. The app is
      // captured by reference and must outlive the task.
      webshell::Runtime::get().spawn([&app, call, body = command.body] { body(app, call); });
    }
    // For a command on the runtime, this can be reached before its body has started.
    return true;
  }
  return false;
}

}  // namespace quorvelle
