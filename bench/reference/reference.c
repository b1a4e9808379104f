/* The smallest WebKitGTK window that shows the same page: files from a
 * folder served under a custom scheme. The startup benchmark compares the
 * shell against it. Usage: reference <dist-dir> */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

/* Borrowed from argv or a literal, so it is never freed. It has to be set before the first
   request, since serve builds every file name from it. */
static const char* root;

/* Maps the request path onto a file below root: with root "dist", "/assets/a.js" becomes
   "dist/assets/a.js", and a bare "/" becomes "dist/index.html". Each branch finishes the request
   exactly once. */
static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  gchar* file = g_build_filename(root, g_strcmp0(path, "/") == 0 ? "index.html" : path, NULL);
  gchar* contents = NULL;
  gsize length = 0;
  /* On failure contents stays NULL, so this branch has no buffer to free. The request still has to
     be finished, or the page would wait for it. */
  if (!g_file_get_contents(file, &contents, &length, NULL)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  } else {
    /* A suffix outside this list is served as HTML. */
    const char* type = g_str_has_suffix(file, ".css")   ? "text/css"
                       : g_str_has_suffix(file, ".svg") ? "image/svg+xml"
                       : g_str_has_suffix(file, ".js")  ? "text/javascript"
                                                        : "text/html";
    /* The stream takes over contents and frees it with g_free, so only the local reference to the
       stream is dropped here. */
    GInputStream* stream = g_memory_input_stream_new_from_data(contents, (gssize)length, g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)length, type);
    g_object_unref(stream);
  }
  g_free(file);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  root = argc > 1 ? argv[1] : ".";
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "app", serve, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  /* Vite's module scripts load in CORS mode; without this they never run. */
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Quorvelle");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 780);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
