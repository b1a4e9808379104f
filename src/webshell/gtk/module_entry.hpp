// The signature both sides of the backend module agree on.
#pragma once

#include <memory>
#include <string>

#include "webshell/core/backend.hpp"
#include "webshell/gtk/gtk_backend.hpp"

namespace webshell::gtk {

inline constexpr const char* kModuleEntry = "webshell_gtk_make_backend";
inline constexpr const char* kModuleFile = "libquorvelle-gtk.so";

using ModuleEntry = void (*)(const BackendOptions& options, std::shared_ptr<Backend>& backend, std::string& error);

}  // namespace webshell::gtk
