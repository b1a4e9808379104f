// The one entry point of the backend module: the program loads this module
// only once it knows it is the running instance, so a later launch that only
// hands over its arguments never loads the toolkit or the web view.
#include "webshell/gtk/gtk_backend.hpp"
#include "webshell/gtk/module_entry.hpp"

extern "C" __attribute__((visibility("default"))) void webshell_gtk_make_backend(
    const webshell::gtk::BackendOptions& options, std::shared_ptr<webshell::Backend>& backend, std::string& error) {
  auto made = webshell::gtk::make_backend(options);
  if (made) {
    backend = std::move(made).value();
  } else {
    error = made.message();
  }
}
