/*
 * Builds one permission list from the core's built-in entries followed by those of the eight
 * services named here, in that order.
 */
#include "webshell/core/builtin.hpp"
#include "webshell/services/platform_services.hpp"

namespace webshell {

std::vector<ServiceCatalogue> platform_catalogue() {
  auto all = builtin_catalogue();
  // Elements of a braced list are const, so `entry` is a copy, which can then be moved.
  for (auto entry : {AutostartService::catalogue(), DeepLinkService::catalogue(), DialogService::catalogue(),
                     FsService::catalogue(), NotificationService::catalogue(), OpenerService::catalogue(),
                     ProcessService::catalogue(), UpdaterService::catalogue()}) {
    all.push_back(std::move(entry));
  }
  return all;
}

}  // namespace webshell
