# Warnings on and fatal for our own code; generated sources get their own flags.
set(QUORVELLE_WARNING_FLAGS
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
  -Woverloaded-virtual -Wimplicit-fallthrough -Werror)
add_library(quorvelle_warnings INTERFACE)
target_compile_options(quorvelle_warnings INTERFACE ${QUORVELLE_WARNING_FLAGS} -Wold-style-cast)
# Code that calls GLib and GTK: their macros cast in the old style.
add_library(quorvelle_toolkit_warnings INTERFACE)
target_compile_options(quorvelle_toolkit_warnings INTERFACE ${QUORVELLE_WARNING_FLAGS} -Wno-cast-function-type)
