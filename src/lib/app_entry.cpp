// The application module's entry: the launcher is already the primary
// instance, so the single-instance service adopts its lock and its hand-overs.
#include <cstdlib>

#include "launcher/handover_relay.hpp"
#include "lib/startup.hpp"

extern "C" __attribute__((visibility("default"))) void quorvelle_run_primary(const quorvelle::PrimaryStart& start) {
  using webshell::desktop::InstanceLock;
  auto platform = quorvelle::system_platform();
  platform.args = start.args;
  platform.cwd = start.cwd;
  quorvelle::HandoverRelay* relay = start.relay;
  platform.acquire_instance = [relay](const std::string&, const webshell::desktop::Handover&,
                                      std::function<void(webshell::desktop::Handover)> on_handover) {
    relay->attach(std::move(on_handover));
    return webshell::Result<InstanceLock::Acquired>(InstanceLock::Acquired{InstanceLock::Role::Primary, {}});
  };
  quorvelle::run_with(std::move(platform));
  std::exit(0);
}
