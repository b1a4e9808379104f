#include "webshell/services/single_instance.hpp"

#include <cstdio>
#include <cstdlib>

namespace webshell {

SingleInstanceService::SingleInstanceService(SecondInstanceCallback callback, std::vector<std::string> args,
                                             std::string cwd, Acquire acquire, ExitProcess exit_process)
    : callback_(std::move(callback)),
      self_{std::move(args), std::move(cwd), {}},
      acquire_(std::move(acquire)),
      exit_process_(exit_process ? std::move(exit_process) : ExitProcess([](int code) { std::exit(code); })) {}

Result<void> SingleInstanceService::initialise(App& app) {
  auto role = acquire_(app.manifest().identifier, self_, [&app, callback = callback_](desktop::Handover handover) {
    // Hand-overs arrive on a worker; the callback runs on the main thread.
    (void)app.run_on_main_thread([&app, callback, handover = std::move(handover)] {
      if (callback) callback(app, handover.args, handover.cwd, handover.activation_token);
    });
  });
  if (!role) return role.error();
  if (role->role == desktop::InstanceLock::Role::Secondary) exit_process_(0);
  if (role->role == desktop::InstanceLock::Role::Unanswered) {
    // The running instance could not take this launch: say why, end without a window.
    std::fputs(("cannot hand over to the running instance: " + role->why + "\n").c_str(), stderr);
    exit_process_(1);
  }
  return success();
}

}  // namespace webshell
