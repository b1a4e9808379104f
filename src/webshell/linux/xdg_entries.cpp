/*
 * Writes the files through which a Linux desktop finds this program: its application entry, its
 * icon, the user's mimeapps.list and an autostart entry. register_scheme writes the entry first
 * and then names it in mimeapps.list, so the list does not point to an entry that failed to be
 * written. Registration and autostart share icon_path, exec_line and escape_entry_value for the
 * contents and write_atomically for the files. XdgFolders supplies the data and configuration
 * homes that the paths are built from.
 */
#include "webshell/linux/xdg_entries.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "webshell/linux/glib_owned.hpp"
#include "webshell/linux/user_folders.hpp"

namespace webshell::desktop {

namespace fs = std::filesystem;

namespace {

Result<void> ensure_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return make_error("cannot create " + folder.string() + ": " + error.message());
  return success();
}

// A file kept as a symbolic link (dotfile managers link mimeapps.list into
// their repository) is written where the link points, so the link stays.
fs::path through_links(fs::path path) {
  // The limit ends a circle of links. A relative target counts from the link's own folder:
  // "/c/mimeapps.list" pointing to "d/m" becomes "/c/d/m". A path that does not exist is no link
  // and is returned as it is, so new files work too.
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(path, error)) return path;
    const fs::path target = fs::read_symlink(path, error);
    if (error) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

// Writes the whole file next to its place, then renames it over, so a reader
// never sees half a file.
Result<void> write_atomically(const fs::path& link, const std::string& content) {
  const fs::path path = through_links(link);
  if (auto made = ensure_folder(path.parent_path()); !made) return made;
  // The temporary file sits in the target's folder because a rename cannot cross file systems.
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing flushes the buffer, so a full disk may show up only here; the stream is therefore
    // checked after the close and before the rename replaces the old file.
    out.close();
    if (!out) return make_error("cannot write " + temporary.string());
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) return make_error("cannot write " + path.string() + ": " + error.message());
  return success();
}

// The string escapes of the desktop-entry format; the Exec value gets them on
// top of its own quoting, so each backslash of the quoting is doubled here.
std::string escape_entry_value(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  // Readers of the format drop spaces after the equals sign, so a leading one is written as \s.
  // Escaping the first is enough, since the spaces after it no longer lead.
  if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
  return out;
}

// Whether a mimeapps.list the desktop reads names a default handler for
// `mime` other than `ours` whose entry is still installed: the user's choice.
bool other_default_handler(const XdgFolders& folders, const std::string& mime, const std::string& ours) {
  // The lists run from highest to lowest precedence, the user's configuration first, because the
  // first installed handler found decides the answer.
  std::vector<fs::path> lists = {fs::path(folders.config_home) / "mimeapps.list"};
  for (const char* const* dir = g_get_system_config_dirs(); *dir != nullptr; ++dir) {
    lists.push_back(fs::path(*dir) / "mimeapps.list");
  }
  lists.push_back(fs::path(folders.data_home) / "applications/mimeapps.list");
  for (const char* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
    lists.push_back(fs::path(*dir) / "applications/mimeapps.list");
  }
  for (const auto& list_path : lists) {
    glib::KeyFilePtr list(g_key_file_new());
    // A list that is absent or cannot be parsed has no say, and the search moves on.
    if (!g_key_file_load_from_file(list.get(), list_path.c_str(), G_KEY_FILE_NONE, nullptr)) continue;
    gsize count = 0;
    glib::StrvPtr ids(g_key_file_get_string_list(list.get(), "Default Applications", mime.c_str(), &count, nullptr));
    for (gsize i = 0; ids && i < count; ++i) {
      const std::string id = ids.get()[i];
      if (id == ours) return false;  // the first one installed wins, and it is this program
      const fs::path user_entry = fs::path(folders.data_home) / "applications" / id;
      // An id whose entry is found in neither the user's nor a system folder is passed over, so a
      // leftover from a removed program does not count as a choice.
      bool installed = fs::exists(user_entry);
      for (const char* const* dir = g_get_system_data_dirs(); !installed && *dir != nullptr; ++dir) {
        installed = fs::exists(fs::path(*dir) / "applications" / id);
      }
      if (installed) return true;
    }
  }
  return false;
}

Result<std::string> icon_path(const XdgFolders& folders, const SchemeHandler& handler) {
  // No icon is not a failure: the empty path makes the callers leave out the Icon line.
  if (handler.icon_png.empty()) return std::string();
  const fs::path path = fs::path(folders.data_home) / "icons/hicolor/32x32/apps" / (handler.identifier + ".png");
  std::string bytes(reinterpret_cast<const char*>(handler.icon_png.data()), handler.icon_png.size());
  if (auto written = write_atomically(path, bytes); !written) return written.error();
  return path.string();
}

}  // namespace

XdgFolders XdgFolders::from_environment() {
  return XdgFolders{folders::xdg_base_folder("XDG_DATA_HOME", ".local/share"),
                    folders::xdg_base_folder("XDG_CONFIG_HOME", ".config")};
}

// Quoting turns 5%$ into "5%%\$", quotes included. An argument that is exactly %u stays bare,
// because it is the field code the launcher replaces with the link; quoted, its doubled percent
// sign would make it plain text.
std::string exec_line(const std::string& executable, const std::vector<std::string>& args) {
  // Inside double quotes the format reserves ", `, $ and \; % is doubled everywhere.
  const auto quote = [](const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
      if (c == '%') out += '%';
      out += c;
    }
    return out + "\"";
  };
  std::string line = quote(executable);
  for (const auto& arg : args) line += " " + (arg == "%u" ? arg : quote(arg));
  return line;
}

std::string handler_entry_path(const XdgFolders& folders, const std::string& identifier) {
  return (fs::path(folders.data_home) / "applications" / (identifier + ".desktop")).string();
}

Result<void> register_scheme(const XdgFolders& folders, const SchemeHandler& handler, const std::string& scheme,
                             DefaultHandler policy) {
  const std::string entry_path = handler_entry_path(folders, handler.identifier);
  const std::string mime = "x-scheme-handler/" + scheme;

  // Keep the schemes registered before and add this one.
  std::vector<std::string> types;
  {
    // The entry is rebuilt from scratch below, so earlier schemes survive only through this list.
    // If the old entry is absent or cannot be read, the list starts empty.
    glib::KeyFilePtr existing(g_key_file_new());
    if (g_key_file_load_from_file(existing.get(), entry_path.c_str(), G_KEY_FILE_NONE, nullptr)) {
      gsize count = 0;
      glib::StrvPtr list(g_key_file_get_string_list(existing.get(), "Desktop Entry", "MimeType", &count, nullptr));
      for (gsize i = 0; list && i < count; ++i) types.emplace_back(list.get()[i]);
    }
  }
  // Registering a scheme again adds no duplicate. With "a" registered before and "b" new, the line
  // becomes "x-scheme-handler/a;x-scheme-handler/b;".
  if (std::find(types.begin(), types.end(), mime) == types.end()) types.push_back(mime);
  std::string mime_line;
  for (const auto& type : types) mime_line += type + ";";

  auto icon = icon_path(folders, handler);
  if (!icon) return icon.error();
  std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  entry += "Name=" + escape_entry_value(handler.product_name) + "\n";
  entry += "Comment=URL:" + escape_entry_value(handler.identifier) + " protocol\n";
  // Two layers apply: a$b is quoted as "a\$b" and then stored as "a\\$b". Readers undo them in the
  // reverse order, so the escaping has to come last.
  entry += "Exec=" + escape_entry_value(exec_line(handler.executable, {"%u"})) + "\n";
  if (!icon->empty()) entry += "Icon=" + escape_entry_value(*icon) + "\n";
  entry += "Terminal=false\nNoDisplay=true\nMimeType=" + mime_line + "\n";
  if (auto written = write_atomically(entry_path, entry); !written) return written;

  // Make it the default handler of the scheme for this user; a scheme other
  // programs handle too only while the user has chosen none of them.
  const std::string desktop_id = handler.identifier + ".desktop";
  // With DefaultHandler::Always the lists are not consulted, and a default the user had set is
  // replaced.
  const bool take_default = policy == DefaultHandler::Always || !other_default_handler(folders, mime, desktop_id);
  const fs::path mimeapps = fs::path(folders.config_home) / "mimeapps.list";
  glib::KeyFilePtr list(g_key_file_new());
  glib::ErrorOut load_error;
  if (!g_key_file_load_from_file(list.get(), mimeapps.c_str(), G_KEY_FILE_KEEP_COMMENTS, load_error.out())) {
    // Only a missing file may be treated as empty. After another read error, writing would replace
    // the user's other associations with this one, so the function stops; the application entry is
    // already written by then.
    const bool missing = load_error.matches(G_FILE_ERROR, G_FILE_ERROR_NOENT);
    if (!missing) return make_error("cannot read " + mimeapps.string() + ": " + load_error.message());
  }
  if (take_default) g_key_file_set_string(list.get(), "Default Applications", mime.c_str(), desktop_id.c_str());
  {
    gsize count = 0;
    glib::StrvPtr added(g_key_file_get_string_list(list.get(), "Added Associations", mime.c_str(), &count, nullptr));
    std::vector<std::string> ids;
    // This program goes first when it takes the default and last otherwise, and its old position
    // is dropped. From "x.desktop;ours.desktop" the result is "ours.desktop;x.desktop" in the
    // first case and unchanged in the second.
    if (take_default) ids.push_back(desktop_id);
    for (gsize i = 0; added && i < count; ++i) {
      if (desktop_id != added.get()[i]) ids.emplace_back(added.get()[i]);
    }
    if (!take_default) ids.push_back(desktop_id);  // offered, after the user's choices
    // The pointers refer into ids, so they are collected only once ids has stopped growing.
    std::vector<const gchar*> raw;
    for (const auto& id : ids) raw.push_back(id.c_str());
    g_key_file_set_string_list(list.get(), "Added Associations", mime.c_str(), raw.data(), raw.size());
  }
  gsize length = 0;
  glib::CharPtr data(g_key_file_to_data(list.get(), &length, nullptr));
  std::string text(data ? data.get() : "", data ? length : 0);
  return write_atomically(mimeapps, text);
}

std::string autostart_entry_path(const XdgFolders& folders, const std::string& identifier) {
  return (fs::path(folders.config_home) / "autostart" / (identifier + ".desktop")).string();
}

// An existing autostart entry is replaced as a whole, so calling this again updates the executable
// path and arguments.
Result<void> enable_autostart(const XdgFolders& folders, const SchemeHandler& app,
                              const std::vector<std::string>& args) {
  auto icon = icon_path(folders, app);
  if (!icon) return icon.error();
  std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  entry += "Name=" + escape_entry_value(app.product_name) + "\n";
  entry += "Exec=" + escape_entry_value(exec_line(app.executable, args)) + "\n";
  if (!icon->empty()) entry += "Icon=" + escape_entry_value(*icon) + "\n";
  entry += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  return write_atomically(autostart_entry_path(folders, app.identifier), entry);
}

Result<void> disable_autostart(const XdgFolders& folders, const std::string& identifier) {
  std::error_code error;
  // Removing an entry that does not exist sets no error, so disabling twice succeeds.
  fs::remove(autostart_entry_path(folders, identifier), error);
  if (error) return make_error("cannot remove the autostart entry: " + error.message());
  return success();
}

bool autostart_enabled(const XdgFolders& folders, const std::string& identifier) {
  std::error_code error;
  // The presence of the file decides; its contents are not read. A failed lookup counts as not
  // enabled.
  return fs::is_regular_file(autostart_entry_path(folders, identifier), error);
}

std::string current_executable() {
  std::error_code error;
  // On Linux this link leads to the binary of the running process, however it was started. Callers
  // get an empty string when it cannot be read.
  auto path = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace webshell::desktop
