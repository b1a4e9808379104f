#include "webshell/services/process_service.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "webshell/linux/xdg_entries.hpp"
#include "webshell/services/service_support.hpp"

namespace webshell {

Result<void> reexecute_self() {
  std::string executable = desktop::current_executable();
  if (executable.empty()) return make_error("the program's own path is unknown");
  // No arguments: a restart opens the window normally, not hidden and
  // without the link the first start may have carried.
  char* argv[] = {executable.data(), nullptr};
  ::execv(executable.c_str(), argv);
  return make_error(std::string("restart failed: ") + std::strerror(errno));
}

ProcessService::ProcessService(Restart restart) : restart_(restart ? std::move(restart) : Restart(&reexecute_self)) {}

// Neither is in the default set: the grant names restarting on its own, and
// exiting is never granted.
std::span<const Operation<ProcessService>> ProcessService::operations() {
  using Self = ProcessService;
  static constexpr Operation<Self> table[] = {
      {"restart",
       [](Self& self, App&, const std::string&, const Invocation& call) {
         service_support::answer(call, self.restart_());
       },
       InDefaultSet::No},
      {"exit", nullptr, InDefaultSet::No},
  };
  return table;
}

}  // namespace webshell
