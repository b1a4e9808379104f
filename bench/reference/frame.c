/* The smallest WebKitGTK window that swaps one message document for another
 * in a frame: the floor the reader's benchmark compares the application's
 * open against. It serves the files of a folder under a custom scheme, as
 * bench/reference/reference.c does, paints as the shell does (without the
 * engine's compositor where no GPU draws) and keeps the keyboard focus on the
 * page, so a key sent to the window reaches the page's handler.
 * Usage: frame <folder> <width> <height> */
#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

static const char* root;

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  gchar* file = g_build_filename(root, g_strcmp0(path, "/") == 0 ? "index.html" : path, NULL);
  gchar* contents = NULL;
  gsize length = 0;
  if (!g_file_get_contents(file, &contents, &length, NULL)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  } else {
    const char* type = g_str_has_suffix(file, ".js") ? "text/javascript" : "text/html";
    GInputStream* stream = g_memory_input_stream_new_from_data(contents, (gssize)length, g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)length, type);
    g_object_unref(stream);
  }
  g_free(file);
}

/* The shell's test for a GPU: a DRM render node, or the NVIDIA driver's control device. */
static gboolean has_gpu(void) {
  if (g_file_test("/dev/nvidiactl", G_FILE_TEST_EXISTS)) return TRUE;
  GDir* dir = g_dir_open("/dev/dri", 0, NULL);
  if (dir == NULL) return FALSE;
  gboolean found = FALSE;
  for (const gchar* name = g_dir_read_name(dir); name != NULL && !found; name = g_dir_read_name(dir)) {
    found = g_str_has_prefix(name, "renderD");
  }
  g_dir_close(dir);
  return found;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  root = argc > 1 ? argv[1] : ".";
  int width = argc > 2 ? atoi(argv[2]) : 1200;
  int height = argc > 3 ? atoi(argv[3]) : 780;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "app", serve, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "app");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare frame");
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  if (!has_gpu()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
