# Warnings on and fatal for our own code; generated sources get their own flags.
set(QUORVELLE_WARNING_FLAGS
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
  -Woverloaded-virtual -Wimplicit-fallthrough -Werror)
# GCC 12 reports overlaps inside std::string at -O3 that cannot happen (its
# bug 105329); keep the warning off rather than the optimiser.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QUORVELLE_WARNING_FLAGS -Wno-restrict)
endif()
add_library(quorvelle_warnings INTERFACE)
target_compile_options(quorvelle_warnings INTERFACE ${QUORVELLE_WARNING_FLAGS} -Wold-style-cast)
# Code that calls GLib and GTK: their macros cast in the old style.
add_library(quorvelle_toolkit_warnings INTERFACE)
target_compile_options(quorvelle_toolkit_warnings INTERFACE ${QUORVELLE_WARNING_FLAGS} -Wno-cast-function-type)
