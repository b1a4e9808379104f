#include "notifications/notifications.hpp"

#include <glib.h>

#include "webshell/core/runtime.hpp"
#include "webshell/linux/toast.hpp"

namespace quorvelle::notifications {

using webshell::make_error;
using webshell::Result;

bool accepted_path(std::string_view url) {
  if (!url.starts_with("/mail/")) return false;
  if (url.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos) return false;
  return url.size() <= kMaxPathBytes;
}

std::string application_link(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  return "quorvelle://" + std::string(path);
}

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// An XML reader turns a raw tab in an attribute into a space (attribute value
// normalisation), so the link's tabs travel as character references.
std::string escape_xml_attribute(std::string_view text) {
  std::string out;
  for (const char c : escape_xml(text)) {
    if (c == '\t') {
      out += "&#9;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string toast_xml(std::string_view link, std::string_view title, std::string_view body) {
  return R"(<toast activationType="protocol" launch=")" + escape_xml_attribute(link) +
         R"("><visual><binding template="ToastGeneric"><text>)" + escape_xml(title) + "</text><text>" +
         escape_xml(body) + "</text></binding></visual></toast>";
}

Result<void> show_link_toast(const webshell::App& app, const std::string& title, const std::string& body,
                             const std::string& url) {
  const std::string xml = toast_xml(application_link(url), title, body);
  auto document = webshell::desktop::XmlDocument::load(xml);
  if (!document) return document.error();
  auto toast = webshell::desktop::ToastNotification::from(document.value());
  if (!toast) return toast.error();
  auto notifier = webshell::desktop::ToastNotifier::for_application(app.manifest().identifier);
  if (!notifier) return notifier.error();
  return notifier->show(toast.value());
}

std::pair<std::string, std::string> refused_link_notice(std::string_view link, std::string_view language) {
  // The link is the sender's text: only its start, cut on a character.
  constexpr std::size_t kShownBytes = 200;
  std::string shown(link.substr(0, kShownBytes));
  const gchar* end = nullptr;
  if (!g_utf8_validate(shown.c_str(), static_cast<gssize>(shown.size()), &end)) {
    shown.resize(static_cast<std::size_t>(end - shown.c_str()));
  }
  if (link.size() > kShownBytes) shown += "…";
  if (language.starts_with("ru")) {
    return {"Quorvelle не открыл ссылку", "Ссылка записана с ошибкой и не может быть открыта: " + shown};
  }
  return {"Quorvelle could not open a link", "The link is malformed and cannot be opened: " + shown};
}

void notify_refused_link(const webshell::App& app, const std::string& link) {
  const char* const* languages = g_get_language_names();
  auto [title, body] = refused_link_notice(link, languages[0] != nullptr ? languages[0] : "");
  webshell::Runtime::get().spawn_blocking(
      [&app, title = std::move(title), body = std::move(body)]() -> Result<void> {
        auto notifier = webshell::desktop::ToastNotifier::for_application(app.manifest().identifier);
        if (!notifier) return notifier.error();
        return notifier->show(webshell::desktop::ToastNotification{{}, title, body});
      },
      [](Result<void>) {});
}

void send_link_notification(const webshell::App& app, std::string title, std::string body, std::string url,
                            std::function<void(Result<void>)> done) {
  if (!accepted_path(url)) return done(make_error(kInvalidLink));
  webshell::Runtime::get().spawn_blocking([&app, title = std::move(title), body = std::move(body),
                                           url = std::move(url)] { return show_link_toast(app, title, body, url); },
                                          std::move(done));
}

}  // namespace quorvelle::notifications
