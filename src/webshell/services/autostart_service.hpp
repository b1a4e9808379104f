// Start with the system: the XDG autostart entry that runs the executable
// with the launch arguments given at registration ("--hidden").
#pragma once

#include <string>
#include <vector>

#include "webshell/core/app.hpp"
#include "webshell/core/permissions.hpp"

namespace webshell {

class AutostartService final : public Service {
 public:
  explicit AutostartService(std::vector<std::string> launch_args) : launch_args_(std::move(launch_args)) {}
  // The operations it offers and what its permissions allow, for the catalogue.
  static ServiceCatalogue catalogue();
  [[nodiscard]] std::string name() const override { return "autostart"; }
  void invoke(App& app, const std::string& operation, const Invocation& call) override;
  [[nodiscard]] const std::vector<std::string>& launch_args() const { return launch_args_; }

 private:
  std::vector<std::string> launch_args_;
};

}  // namespace webshell
