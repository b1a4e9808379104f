// Notification permission for the page. On this platform notifications need
// no permission, so the queries answer granted; new-mail toasts go through
// the shell's own link-notification command, not through this service.
#pragma once

#include <string>

#include "webshell/core/app.hpp"
#include "webshell/core/permissions.hpp"

namespace webshell {

class NotificationService final : public Service {
 public:
  // The operations it offers and what its permissions allow, for the catalogue.
  static ServiceCatalogue catalogue();
  [[nodiscard]] std::string name() const override { return "notification"; }
  void invoke(App& app, const std::string& operation, const Invocation& call) override;
};

}  // namespace webshell
