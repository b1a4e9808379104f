// Notification permission for the page. On this platform notifications need
// no permission, so the queries answer granted; new-mail toasts go through
// the shell's own link-notification command, not through this service.
#pragma once

#include <string>

#include "webshell/core/operations.hpp"

namespace webshell {

class NotificationService final : public TableService<NotificationService> {
 public:
  static constexpr std::string_view kName = "notification";
  static std::span<const Operation<NotificationService>> operations();
};

}  // namespace webshell
