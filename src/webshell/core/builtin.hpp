// The layer's own modules that every application has: app, event, window,
// webview, path, image, menu, resources and tray. Their operations are in the
// permission catalogue like any service's.
#pragma once

#include <memory>
#include <vector>

#include "webshell/core/app.hpp"
#include "webshell/core/permissions.hpp"

namespace webshell {

inline constexpr const char* kShellVersion = "1.0.0";

std::vector<std::unique_ptr<Service>> builtin_services();

// Their entries in the permission catalogue.
std::vector<ServiceCatalogue> builtin_catalogue();

}  // namespace webshell
