/* The reference for the bridge's round trip: the smallest WebKitGTK window
 * whose page sends script messages with reply to a handler that answers at
 * once, timed in the page exactly as the probe times the shell's commands.
 * Prints "count mean median p99" (milliseconds) and exits. With a file
 * name, it also writes the handler's own clock for each call, as the shell
 * does for its calls: "<command> <received ns> <handed ns> <returned ns>" a
 * line (message in, answer made and handed to WebKit, WebKit's call back).
 * Usage: echo <calls> [timings-file] */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <webkit2/webkit2.h>

static const char* page =
    "<!doctype html><html><body><script>\n"
    "(async () => {\n"
    "  const channel = window.webkit.messageHandlers.echo;\n"
    "  const count = %d;\n"
    "  const times = [];\n"
    "  const began = performance.now();\n"
    "  for (let i = 0; i < count; i++) {\n"
    "    const started = performance.now();\n"
    "    JSON.parse(await channel.postMessage(JSON.stringify({ id: i, cmd: 'set_badge', args: { count: 3 } })));\n"
    "    times.push(performance.now() - started);\n"
    "  }\n"
    "  const mean = (performance.now() - began) / count;\n"
    "  times.sort((a, b) => a - b);\n"
    "  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];\n"
    "  window.webkit.messageHandlers.done.postMessage([count, mean, at(0.5), at(0.99)].join(' '));\n"
    "})();\n"
    "</script></body></html>";

static long long *received, *handed, *returned;
static int calls, taken;

static long long now_ns(void) {
  struct timespec at;
  clock_gettime(CLOCK_MONOTONIC, &at);
  return (long long)at.tv_sec * 1000000000LL + at.tv_nsec;
}

static gboolean on_echo(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                        gpointer data) {
  (void)manager;
  (void)data;
  const long long at = now_ns();
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), "null");
  const long long ready = now_ns();
  webkit_script_message_reply_return_value(reply, answer);
  const long long back = now_ns();
  g_object_unref(answer);
  if (taken < calls) {
    received[taken] = at;
    handed[taken] = ready;
    returned[taken] = back;
    taken++;
  }
  return TRUE;
}

static void on_done(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data) {
  (void)manager;
  (void)data;
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  printf("%s\n", text);
  fflush(stdout);
  g_free(text);
  gtk_main_quit();
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  calls = argc > 1 ? atoi(argv[1]) : 10000;
  received = g_new0(long long, calls > 0 ? calls : 1);
  handed = g_new0(long long, calls > 0 ? calls : 1);
  returned = g_new0(long long, calls > 0 ? calls : 1);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(on_echo), NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", NULL);
  g_signal_connect(content, "script-message-received::done", G_CALLBACK(on_done), NULL);
  webkit_user_content_manager_register_script_message_handler(content, "done");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  gchar* html = g_strdup_printf(page, calls);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html, "app://localhost/");
  g_free(html);
  gtk_widget_show_all(window);
  gtk_main();
  if (argc > 2) {
    FILE* out = fopen(argv[2], "w");
    if (out == NULL) return 1;
    for (int i = 0; i < taken; i++) fprintf(out, "echo %lld %lld %lld\n", received[i], handed[i], returned[i]);
    fclose(out);
  }
  return 0;
}
