// A backend that loads the GTK/WebKitGTK module on first real use. Until then
// it keeps the handlers and the tasks posted to the main thread.
#pragma once

#include <memory>
#include <string>

#include "webshell/core/backend.hpp"
#include "webshell/gtk/gtk_backend.hpp"

namespace webshell::gtk {

// `module_path` empty: the module next to the running executable.
std::shared_ptr<Backend> make_lazy_backend(BackendOptions options, std::string module_path = {});

}  // namespace webshell::gtk
