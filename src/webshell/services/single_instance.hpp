// Keeps one running instance per user: a later launch hands its arguments and
// working directory to the running one and ends with exit code 0.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "webshell/core/app.hpp"
#include "webshell/linux/instance_socket.hpp"

namespace webshell {

using SecondInstanceCallback = std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd,
                                                  const std::string& activation_token)>;

class SingleInstanceService final : public Service {
 public:
  using Acquire = std::function<Result<desktop::InstanceLock::Acquired>(
      const std::string& identifier, const desktop::Handover& self, std::function<void(desktop::Handover)>)>;
  using ExitProcess = std::function<void(int)>;

  SingleInstanceService(SecondInstanceCallback callback, std::vector<std::string> args, std::string cwd,
                        Acquire acquire = &desktop::InstanceLock::acquire, ExitProcess exit_process = nullptr);

  [[nodiscard]] std::string name() const override { return "single-instance"; }
  Result<void> initialise(App& app) override;

 private:
  SecondInstanceCallback callback_;
  desktop::Handover self_;
  Acquire acquire_;
  ExitProcess exit_process_;
};

}  // namespace webshell
