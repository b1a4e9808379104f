// The GTK 3 + WebKitGTK backend of the layer.
#pragma once

#include <memory>

#include "webshell/core/backend.hpp"

namespace webshell::gtk {

struct BackendOptions {
  std::string identifier;  // names the web view's data folders and the launcher entry
  std::string data_dir;    // web view data (local storage, IndexedDB)
  std::string cache_dir;
};

// Initialises GTK; fails when there is no display.
Result<std::shared_ptr<Backend>> make_backend(BackendOptions options);

}  // namespace webshell::gtk
