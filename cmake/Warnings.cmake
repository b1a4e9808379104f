# Warnings on and fatal for our own code; generated sources get their own flags.
add_library(quorvelle_warnings INTERFACE)
target_compile_options(quorvelle_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
  -Wold-style-cast -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Werror)
