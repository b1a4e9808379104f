// Native dialogs for the page: a message with OK (and Cancel), a save dialog
// and an open dialog. They answer on the main thread when the user is done.
#pragma once

#include <string>

#include "webshell/core/app.hpp"
#include "webshell/core/permissions.hpp"

namespace webshell {

class DialogService final : public Service {
 public:
  // The operations it offers and what its permissions allow, for the catalogue.
  static ServiceCatalogue catalogue();
  [[nodiscard]] std::string name() const override { return "dialog"; }
  void invoke(App& app, const std::string& operation, const Invocation& call) override;

 private:
  void message(App& app, const Invocation& call);
  void save(App& app, const Invocation& call);
  void open(App& app, const Invocation& call);
};

}  // namespace webshell
