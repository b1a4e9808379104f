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

void ProcessService::invoke(App& app, const std::string& operation, const Invocation& call) {
  if (operation == "restart") return service_support::answer(call, restart_());
  Service::invoke(app, operation, call);
}

ServiceCatalogue ProcessService::catalogue() { return service_catalogue("process", {"restart", "exit"}, {}); }

}  // namespace webshell
