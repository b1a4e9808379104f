// Native dialogs for the page: a message with OK (and Cancel), a save dialog
// and an open dialog. They answer on the main thread when the user is done.
#pragma once

#include <string>

#include "webshell/core/operations.hpp"

namespace webshell {

class DialogService final : public TableService<DialogService> {
 public:
  static constexpr std::string_view kName = "dialog";
  static std::span<const Operation<DialogService>> operations();

 private:
  void message(App& app, const Invocation& call);
  void save(App& app, const Invocation& call);
  void open(App& app, const Invocation& call);
};

}  // namespace webshell
