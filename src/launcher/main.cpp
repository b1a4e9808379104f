// The executable itself: it settles the single instance first and loads the
// application only in the running instance. A later launch that just hands its
// arguments over maps nothing beyond the C and C++ runtimes.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/handover_relay.hpp"
#include "webshell/core/command_line.hpp"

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

std::string module_next_to_executable() {
  std::vector<char> buffer(4096);
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return QUORVELLE_APP_MODULE;
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + QUORVELLE_APP_MODULE;
}

}  // namespace

int main() {
  using webshell::desktop::InstanceLock;
  static quorvelle::HandoverRelay relay;
  quorvelle::PrimaryStart start{webshell::own_command_line(), working_directory(), &relay};

  auto acquired = InstanceLock::acquire(QUORVELLE_IDENTIFIER, {start.args, start.cwd},
                                        [](webshell::desktop::Handover handover) { relay.deliver(std::move(handover)); });
  if (!acquired) {
    fail(std::string("error while building the Quorvelle application: service single-instance failed to start: ") +
         acquired.message());
  }
  if (acquired->role == InstanceLock::Role::Secondary) return 0;
  if (acquired->role == InstanceLock::Role::Unanswered) {
    std::fputs(("cannot hand over to the running instance: " + acquired->why + "\n").c_str(), stderr);
    return 1;
  }

  const std::string module_path = module_next_to_executable();
  void* module = ::dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = ::dlerror();
    fail("error while building the Quorvelle application: cannot load " + module_path + ": " +
         (reason != nullptr ? reason : "unknown error"));
  }
  auto entry = reinterpret_cast<quorvelle::AppEntry>(::dlsym(module, quorvelle::kAppEntry));
  if (entry == nullptr) fail("error while building the Quorvelle application: " + module_path + " has no entry point");
  entry(start);  // does not return
  return 0;
}
