// The desktop services the page calls within its grant: opener, dialogs,
// files, process, notifications, updater and start with the system.
#pragma once

#include "webshell/services/autostart_service.hpp"
#include "webshell/services/dialog_service.hpp"
#include "webshell/services/fs_service.hpp"
#include "webshell/services/notification_service.hpp"
#include "webshell/services/opener_service.hpp"
#include "webshell/services/process_service.hpp"
#include "webshell/services/updater_service.hpp"
