// Message and file dialogs.
#include "webshell/gtk/backend_types.hpp"

namespace webshell::gtk {

struct DialogDone {
  std::function<void(bool)> done;
};

void GtkBackend::show_message_dialog(const MessageDialog& dialog, std::function<void(bool)> done) {
  GtkMessageType type = dialog.kind == MessageDialog::Kind::Error     ? GTK_MESSAGE_ERROR
                        : dialog.kind == MessageDialog::Kind::Warning ? GTK_MESSAGE_WARNING
                                                                      : GTK_MESSAGE_INFO;
  GtkWidget* widget =
      gtk_message_dialog_new(parent_window(), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
  gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
  if (dialog.buttons == MessageDialog::Buttons::OkCancel) {
    gtk_dialog_add_button(GTK_DIALOG(widget), dialog.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(widget), dialog.ok_label.c_str(), GTK_RESPONSE_OK);
  auto holder = std::make_unique<DialogDone>(DialogDone{std::move(done)});
  g_signal_connect_data(
      widget, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* state = static_cast<DialogDone*>(data);
        auto callback = std::move(state->done);
        gtk_widget_destroy(GTK_WIDGET(d));
        if (callback) callback(response == GTK_RESPONSE_OK);
      }),
      holder.release(), +[](gpointer data, GClosure*) { std::unique_ptr<DialogDone>(static_cast<DialogDone*>(data)); },
      GConnectFlags(0));
  gtk_widget_show(widget);
}

void GtkBackend::show_save_dialog(const FileDialog& dialog, std::function<void(std::optional<std::string>)> done) {
  auto chooser = GObjectPtr<GtkFileChooserNative>::adopt(
      gtk_file_chooser_native_new(dialog.title.empty() ? "Save" : dialog.title.c_str(), parent_window(),
                                  GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser.get()), TRUE);
  if (dialog.default_path && dialog.default_path->ends_with('/')) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser.get()), dialog.default_path->c_str());
  } else if (dialog.default_path) {
    GCharPtr base(g_path_get_basename(dialog.default_path->c_str()));
    if (g_path_is_absolute(dialog.default_path->c_str())) {
      GCharPtr folder(g_path_get_dirname(dialog.default_path->c_str()));
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser.get()), folder.get());
    }
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser.get()), base.get());
  }
  const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get()));
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    GCharPtr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser.get())));
    if (file) chosen = file.get();
  }
  done(chosen);
}

void GtkBackend::show_open_dialog(const FileDialog& dialog, std::function<void(std::vector<std::string>)> done) {
  auto chooser = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      dialog.title.empty() ? "Open" : dialog.title.c_str(), parent_window(),
      dialog.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser.get()), dialog.multiple ? TRUE : FALSE);
  if (dialog.default_path && g_path_is_absolute(dialog.default_path->c_str())) {
    GCharPtr folder(dialog.default_path->ends_with('/') ? g_strdup(dialog.default_path->c_str())
                                                        : g_path_get_dirname(dialog.default_path->c_str()));
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser.get()), folder.get());
  }
  for (const auto& [name, extensions] : dialog.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    for (const auto& extension : extensions) gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser.get()), filter);
  }
  const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get()));
  std::vector<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser.get()));
    for (GSList* it = files; it != nullptr; it = it->next) chosen.emplace_back(static_cast<char*>(it->data));
    g_slist_free_full(files, g_free);
  }
  done(std::move(chosen));
}

}  // namespace webshell::gtk
