// Toasts from their XML: the document is loaded as strict XML 1.0, the launch
// link and the two text lines are read from it and shown through the
// freedesktop notification service. Activating a toast opens its launch link
// through the system's handler for the link's scheme.
#pragma once

#include <memory>
#include <string>

#include "webshell/core/result.hpp"

namespace webshell::desktop {

class XmlDocument {
 public:
  // Fails with the parser's message when the text is not well-formed XML 1.0.
  static Result<XmlDocument> load(const std::string& xml);

  std::string launch;  // the toast element's launch attribute
  std::string title;   // the first text element
  std::string body;    // the second text element
};

struct ToastNotification {
  static Result<ToastNotification> from(const XmlDocument& document);
  std::string launch, title, body;
};

class ToastNotifier {
 public:
  // Fails when there is no session bus.
  static Result<ToastNotifier> for_application(const std::string& identifier);
  // Hands the toast to the notification service; fails when no service answers.
  Result<void> show(const ToastNotification& toast) const;

 private:
  std::string identifier_;
};

}  // namespace webshell::desktop
