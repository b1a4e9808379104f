// Restarting the program for the page (after an update that returned).
// Exiting is in the catalogue but not granted, so the page cannot end it.
#pragma once

#include <functional>
#include <string>

#include "webshell/core/app.hpp"
#include "webshell/core/permissions.hpp"

namespace webshell {

class ProcessService final : public Service {
 public:
  // Replaces the running program with a fresh start; returns only on failure.
  using Restart = std::function<Result<void>()>;
  explicit ProcessService(Restart restart = nullptr);
  // The operations it offers and what its permissions allow, for the catalogue.
  static ServiceCatalogue catalogue();
  [[nodiscard]] std::string name() const override { return "process"; }
  void invoke(App& app, const std::string& operation, const Invocation& call) override;

 private:
  Restart restart_;
};

// Re-executes the program's own executable in this process.
Result<void> reexecute_self();

}  // namespace webshell
