// The main loop: tasks posted from any thread, start and end of the loop.
#include "webshell/gtk/backend_types.hpp"

namespace webshell::gtk {

namespace {

// Runs a task from the GLib main loop and frees it afterwards.
struct Task {
  std::function<void()> fn;
};

gboolean run_task(gpointer data) {
  static_cast<Task*>(data)->fn();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); }

}  // namespace

void post_to_loop(std::function<void()> fn) {
  auto task = std::make_unique<Task>(Task{std::move(fn)});
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_task, task.release(), &free_task);
}

int GtkBackend::run(std::function<void()> on_ready) {
  // GTK starts here rather than when the backend is made, so a later launch
  // that only hands over its arguments never connects to the display.
  int argc = 0;
  char** argv = nullptr;
  display_ok_ = gtk_init_check(&argc, &argv) != 0;
  if (!display_ok_) {
    // Nothing to show the window on: say so and end with an exit code.
    const char* display = g_getenv("DISPLAY");
    const std::string text = display != nullptr && display[0] != '\0'
                                 ? std::string("cannot open the display ") + display
                                 : std::string("cannot open a display: DISPLAY is not set");
    std::fputs((text + "\n").c_str(), stderr);
    return 1;
  }
  // A session that ends asks politely; leave the loop as the tray's quit does.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        +[](gpointer self) -> gboolean {
          static_cast<GtkBackend*>(self)->request_exit(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  post_to_loop(std::move(on_ready));
  gtk_main();
  if (timings_) {
    if (auto written = timings_->write_file(timings_file_); !written)
      std::fputs((written.message() + "\n").c_str(), stderr);
  }
  return exit_code_;
}

Result<std::shared_ptr<Backend>> make_backend(BackendOptions options) {
  return std::shared_ptr<Backend>(std::make_shared<GtkBackend>(std::move(options)));
}

}  // namespace webshell::gtk
