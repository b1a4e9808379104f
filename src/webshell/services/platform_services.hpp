// The desktop services the page calls within its grant: opener, dialogs,
// files, process, notifications, updater and start with the system.
#pragma once

#include <vector>

#include "webshell/core/permissions.hpp"
#include "webshell/services/autostart_service.hpp"
#include "webshell/services/deep_link.hpp"
#include "webshell/services/dialog_service.hpp"
#include "webshell/services/fs_service.hpp"
#include "webshell/services/notification_service.hpp"
#include "webshell/services/opener_service.hpp"
#include "webshell/services/process_service.hpp"
#include "webshell/services/updater_service.hpp"

namespace webshell {

// The permission catalogue of this platform: the layer's own modules and
// every service, each as it declares itself.
std::vector<ServiceCatalogue> platform_catalogue();

}  // namespace webshell
