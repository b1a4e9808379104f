// Restarting the program for the page (after an update that returned).
// Exiting is in the catalogue but not granted, so the page cannot end it.
#pragma once

#include <functional>
#include <string>

#include "webshell/core/operations.hpp"

namespace webshell {

class ProcessService final : public TableService<ProcessService> {
 public:
  static constexpr std::string_view kName = "process";
  static std::span<const Operation<ProcessService>> operations();

  // Replaces the running program with a fresh start; returns only on failure.
  using Restart = std::function<Result<void>()>;
  explicit ProcessService(Restart restart = nullptr);

 private:
  Restart restart_;
};

// Re-executes the program's own executable in this process.
Result<void> reexecute_self();

}  // namespace webshell
