// The GTK backend's names for the shared GLib owners.
#pragma once

#include "webshell/linux/glib_owned.hpp"

namespace webshell::gtk {

template <class T>
using GObjectPtr = glib::ObjectPtr<T>;
using GCharPtr = glib::CharPtr;
using GErrorPtr = glib::ErrorPtr;

}  // namespace webshell::gtk
