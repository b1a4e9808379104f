// Link toasts for new mail: the page names an in-application path, the shell
// shows a toast whose click opens that path as an application link.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "webshell/core/app.hpp"

namespace quorvelle::notifications {

inline constexpr const char* kInvalidLink = "Invalid notification link";
inline constexpr std::size_t kMaxPathBytes = 2048;

// Whether `url` is a path the shell accepts for a toast.
bool accepted_path(std::string_view url);

// "quorvelle://" + the path without its leading slashes.
std::string application_link(std::string_view path);

// Replaces & < > " ' (ampersand first) and nothing else.
std::string escape_xml(std::string_view text);

// The toast document for a link and two lines of text (all unescaped).
std::string toast_xml(std::string_view link, std::string_view title, std::string_view body);

// Builds and shows the toast; the first failing step's text on failure.
webshell::Result<void> show_link_toast(const webshell::App& app, const std::string& title, const std::string& body,
                                       const std::string& url);

// Checks the path, then shows the toast on the runtime's blocking pool;
// `done` gets the outcome on that pool.
void send_link_notification(const webshell::App& app, std::string title, std::string body, std::string url,
                            std::function<void(webshell::Result<void>)> done);

// The notice for a link given to the program that it refused, in the
// system's language (English or Russian): title and body.
std::pair<std::string, std::string> refused_link_notice(std::string_view link, std::string_view language);

// Shows that notice on the runtime's blocking pool; a failure is dropped.
void notify_refused_link(const webshell::App& app, const std::string& link);

// Only meaningful on Apple systems.
inline bool request_apple_notifications() { return false; }

}  // namespace quorvelle::notifications
