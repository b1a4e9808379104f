// Files dropped on the window: the page hears of them, the page never navigates.
#include "webshell/gtk/backend_types.hpp"

namespace webshell::gtk {

// Files dropped on the window never navigate the page; the page hears of them.
void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint,
                           guint time, gpointer self) {
  const glib::StrvPtr uris(gtk_selection_data_get_uris(data));
  if (!uris) return;
  nlohmann::json paths = nlohmann::json::array();
  for (char** uri = uris.get(); *uri != nullptr; ++uri) {
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    // File names are bytes; the page gets them as text, invalid sequences replaced.
    if (path) paths.push_back(GCharPtr(g_utf8_make_valid(path.get(), -1)).get());
  }
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  gtk_drag_finish(context, TRUE, FALSE, time);
  static_cast<GtkWindowImpl*>(self)->raise_window_event(
      WindowEventKind::DragDrop, {{"type", "drop"}, {"paths", paths}, {"position", {{"x", x}, {"y", y}}}});
}

}  // namespace webshell::gtk
