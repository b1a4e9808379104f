// The executable itself: it settles the single instance first and loads the
// application only in the running instance. A later launch that just hands its
// arguments over maps nothing beyond the C and C++ runtimes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/handover_relay.hpp"
#include "webshell/core/command_line.hpp"
#include "webshell/core/library.hpp"

namespace {

void fail(const std::string& text) {
  std::fputs((text + "\n").c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}

std::string working_directory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// The web engine's script engine reads its options from the environment of
// every process the engine starts. Left to its timers, its generational
// collector can stop collecting the old generation for the rest of a session:
// in the engine's log of its collections, after one collection that
// allocation forced, only young-generation collections followed, and the web
// process grew by what every opened message left behind, 130 MiB over 400
// messages. The page's live script heap is small (about 15 MiB with a large
// mailbox), so each collection takes all of it. Set here, before any thread
// starts; a value the environment already has is kept.
void set_engine_options() { ::setenv("JSC_useGenerationalGC", "false", /*overwrite=*/0); }

}  // namespace

int main() {
  using webshell::desktop::InstanceLock;
  set_engine_options();
  static quorvelle::HandoverRelay relay;
  quorvelle::PrimaryStart start{webshell::own_command_line(), working_directory(), &relay};

  auto acquired = InstanceLock::acquire(
      QUORVELLE_IDENTIFIER, {start.args, start.cwd, webshell::desktop::activation_token_from_environment()},
      [](webshell::desktop::Handover handover) { relay.deliver(std::move(handover)); });
  if (!acquired) {
    // A folder another user set up for us is no reason to crash: say why and stop.
    std::fputs(("Quorvelle cannot start: the single-instance check failed: " + acquired.message() + "\n").c_str(),
               stderr);
    return 1;
  }
  if (acquired->role == InstanceLock::Role::Secondary) return 0;
  if (acquired->role == InstanceLock::Role::Unanswered) {
    std::fputs(("cannot hand over to the running instance: " + acquired->why + "\n").c_str(), stderr);
    return 1;
  }

  const std::string module_path = webshell::next_to_executable(QUORVELLE_APP_MODULE);
  auto module = webshell::OptionalLibrary::open(module_path, "the application module");
  if (!module) fail("error while building the Quorvelle application: " + module.message());
  auto entry = module->function<quorvelle::AppEntry>(quorvelle::kAppEntry);
  if (entry == nullptr) fail("error while building the Quorvelle application: " + module_path + " has no entry point");
  entry(start);  // does not return
  return 0;
}
