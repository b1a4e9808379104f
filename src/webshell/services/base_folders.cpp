#include "webshell/services/base_folders.hpp"

#include <fstream>
#include <map>

#include "webshell/linux/user_folders.hpp"

namespace webshell {

namespace {

using folders::join_folder;
using folders::without_trailing_slash;

std::map<std::string, std::string> user_dirs(const std::string& config_home, const std::string& home) {
  std::map<std::string, std::string> found;
  std::ifstream in(config_home + "/user-dirs.dirs");
  for (std::string line; std::getline(in, line);) {
    auto entry = parse_user_dir_line(line, home);
    if (!entry.key.empty()) found[entry.key] = entry.folder;
  }
  return found;
}

}  // namespace

const std::vector<std::string>& base_folder_names() {
  static const std::vector<std::string> names{"APPCONFIG", "APPDATA",  "APPLOCALDATA", "APPCACHE", "APPLOG",
                                              "HOME",      "DOWNLOAD", "DESKTOP",      "DOCUMENT", "TEMP"};
  return names;
}

UserDirLine parse_user_dir_line(std::string_view line, const std::string& home) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos || line[first] == '#') return {};
  line.remove_prefix(first);
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  std::string key(line.substr(0, equals));
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
  std::string_view value = line.substr(equals + 1);
  const auto open = value.find('"');
  const auto close = value.rfind('"');
  if (open == std::string_view::npos || close == open) return {};
  value = value.substr(open + 1, close - open - 1);

  std::string folder;
  if (value.starts_with("$HOME") && (value.size() == 5 || value[5] == '/')) {
    folder = home;
    value.remove_prefix(5);
  } else if (!value.starts_with('/')) {
    return {};  // the format allows only $HOME-relative or absolute folders
  }
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    folder += value[i];
  }
  return {std::move(key), without_trailing_slash(folder)};
}

BaseFolders base_folders_from_environment(const std::string& identifier) {
  const std::string home = folders::home_folder();
  const std::string config_home = folders::xdg_base_folder("XDG_CONFIG_HOME", ".config");
  const std::string data_home = folders::xdg_base_folder("XDG_DATA_HOME", ".local/share");
  const std::string cache_home = folders::xdg_base_folder("XDG_CACHE_HOME", ".cache");
  const auto special = user_dirs(config_home, home);
  const auto special_or = [&](const char* key, const char* fallback) {
    auto found = special.find(key);
    return found != special.end() ? found->second : join_folder(home, fallback);
  };
  const std::string app_data = join_folder(data_home, identifier);

  return BaseFolders{
      {"APPCONFIG", join_folder(config_home, identifier)},
      {"APPDATA", app_data},
      {"APPLOCALDATA", app_data},
      {"APPCACHE", join_folder(cache_home, identifier)},
      {"APPLOG", join_folder(app_data, "logs")},
      {"HOME", home},
      {"DOWNLOAD", special_or("XDG_DOWNLOAD_DIR", "Downloads")},
      {"DESKTOP", special_or("XDG_DESKTOP_DIR", "Desktop")},
      {"DOCUMENT", special_or("XDG_DOCUMENTS_DIR", "Documents")},
      {"TEMP", folders::private_temp_folder(identifier)},
  };
}

std::string base_folder_setting(const std::string& name) {
  static const std::map<std::string, std::string> settings{
      {"APPCONFIG", "XDG_CONFIG_HOME"},  {"APPDATA", "XDG_DATA_HOME"},
      {"APPLOCALDATA", "XDG_DATA_HOME"}, {"APPCACHE", "XDG_CACHE_HOME"},
      {"APPLOG", "XDG_DATA_HOME"},       {"HOME", "HOME"},
      {"DOWNLOAD", "XDG_DOWNLOAD_DIR"},  {"DESKTOP", "XDG_DESKTOP_DIR"},
      {"DOCUMENT", "XDG_DOCUMENTS_DIR"}, {"TEMP", "XDG_RUNTIME_DIR or XDG_CACHE_HOME"}};
  const auto found = settings.find(name);
  return found != settings.end() ? found->second : name;
}

WebViewFolders webview_folders(const BaseFolders& folders) {
  return {join_folder(folders.at("APPLOCALDATA"), "EBWebView"), join_folder(folders.at("APPCACHE"), "EBWebView")};
}

}  // namespace webshell
