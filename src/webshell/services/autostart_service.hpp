// Start with the system: the XDG autostart entry that runs the executable
// with the launch arguments given at registration ("--hidden").
#pragma once

#include <string>
#include <vector>

#include "webshell/core/operations.hpp"

namespace webshell {

class AutostartService final : public TableService<AutostartService> {
 public:
  static constexpr std::string_view kName = "autostart";
  static std::span<const Operation<AutostartService>> operations();

  explicit AutostartService(std::vector<std::string> launch_args) : launch_args_(std::move(launch_args)) {}
  [[nodiscard]] const std::vector<std::string>& launch_args() const { return launch_args_; }

 private:
  std::vector<std::string> launch_args_;
};

}  // namespace webshell
