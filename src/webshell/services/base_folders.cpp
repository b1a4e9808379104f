#include "webshell/services/base_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace webshell {

namespace {

std::string absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // The XDG rules ignore relative values.
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string home_folder() {
  if (auto home = absolute_env("HOME"); !home.empty()) return without_trailing_slash(home);
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::string buffer(16384, '\0');
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return without_trailing_slash(found->pw_dir);
  }
  return "/";
}

std::string xdg_or(const char* name, const std::string& fallback) {
  auto value = absolute_env(name);
  return without_trailing_slash(value.empty() ? fallback : value);
}

std::string join(const std::string& base, const std::string& leaf) {
  return base == "/" ? "/" + leaf : base + "/" + leaf;
}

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
  const std::string home = home_folder();
  const std::string config_home = xdg_or("XDG_CONFIG_HOME", join(home, ".config"));
  const std::string data_home = xdg_or("XDG_DATA_HOME", join(home, ".local/share"));
  const std::string cache_home = xdg_or("XDG_CACHE_HOME", join(home, ".cache"));
  const auto special = user_dirs(config_home, home);
  const auto special_or = [&](const char* key, const char* fallback) {
    auto found = special.find(key);
    return found != special.end() ? found->second : join(home, fallback);
  };
  const std::string app_data = join(data_home, identifier);
  auto temp = absolute_env("TMPDIR");

  return BaseFolders{
      {"APPCONFIG", join(config_home, identifier)},
      {"APPDATA", app_data},
      {"APPLOCALDATA", app_data},
      {"APPCACHE", join(cache_home, identifier)},
      {"APPLOG", join(app_data, "logs")},
      {"HOME", home},
      {"DOWNLOAD", special_or("XDG_DOWNLOAD_DIR", "Downloads")},
      {"DESKTOP", special_or("XDG_DESKTOP_DIR", "Desktop")},
      {"DOCUMENT", special_or("XDG_DOCUMENTS_DIR", "Documents")},
      {"TEMP", without_trailing_slash(temp.empty() ? "/tmp" : temp)},
  };
}

}  // namespace webshell
