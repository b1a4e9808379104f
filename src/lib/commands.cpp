#include "lib/commands.hpp"

#include "lib/desktop_prefs.hpp"
#include "notifications/notifications.hpp"
#include "notifications/pending_link.hpp"
#include "webshell/core/runtime.hpp"

namespace quorvelle {

using webshell::Json;
using webshell::make_error;
using webshell::Result;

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
  if (!activation_token.empty()) (void)window->set_activation_token(activation_token);
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

bool command_dispatcher(webshell::App& app, const webshell::Invocation& call) {
  const std::string& name = call.command;
  const auto& args = call.args;
  const auto& responder = call.responder;

  if (name == "set_badge") {
    auto count = read_u32(args, name, "count");
    if (!count) {
      responder.reject(count.message());
      return true;
    }
    if (auto window = main_window(app)) (void)window->set_overlay_icon(std::nullopt);
    responder.resolve(nullptr);
    return true;
  }
  if (name == "show_main_window") {
    show_main_window(app);
    responder.resolve(nullptr);
    return true;
  }
  if (name == "set_desktop_prefs") {
    auto close_to_tray = read_bool(args, name, "closeToTray");
    if (!close_to_tray) {
      responder.reject(close_to_tray.message());
      return true;
    }
    app.state<DesktopPrefs>()->set_close_to_tray(close_to_tray.value());
    responder.resolve(nullptr);
    return true;
  }
  if (name == "take_notification_link") {
    auto link = app.state<notifications::PendingLink>()->take();
    responder.resolve(link ? Json(*link) : Json(nullptr));
    return true;
  }
  if (name == "send_link_notification") {
    webshell::Runtime::get().spawn([&app, args, responder] {
      auto title = read_text(args, "send_link_notification", "title");
      if (!title) return responder.reject(title.message());
      auto body = read_text(args, "send_link_notification", "body");
      if (!body) return responder.reject(body.message());
      auto url = read_text(args, "send_link_notification", "url");
      if (!url) return responder.reject(url.message());
      notifications::send_link_notification(app, title.value(), body.value(), url.value(),
                                            [responder](Result<void> result) {
                                              if (result) {
                                                responder.resolve(nullptr);
                                              } else {
                                                responder.reject(result.message());
                                              }
                                            });
    });
    return true;
  }
  if (name == "request_apple_notifications") {
    webshell::Runtime::get().spawn([responder] { responder.resolve(notifications::request_apple_notifications()); });
    return true;
  }
  return false;
}

}  // namespace quorvelle
