/*
 * Works out the user's folders from environment variables, with the password database or fixed
 * paths to fall back on. Environment values pass through absolute_env, which turns an unset or
 * relative one into an empty string, and callers read empty as "use the fallback". Apart from
 * lstat, getpwuid_r and link resolution, the work is on text, and no folder is created.
 */
#include "webshell/core/folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace webshell::folders {

namespace {

// Relative values are ignored, as the XDG rules say: a folder that moved with
// the working folder would not be the one the user meant.
std::string absolute_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string normalise_absolute(std::string_view path) {
  // Normalising turns "/a/./b/../c/" into "/a/c/" and keeps the last slash, hence the extra trim.
  return without_trailing_slash(std::filesystem::path(path).lexically_normal().string());
}

std::string account_home_folder() {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::string buffer(16384, '\0');
  // A user without an entry gives return code 0 with a null `found`, so both are checked.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    // pw_dir points into `buffer`, so the text is copied out before the buffer goes away.
    return without_trailing_slash(found->pw_dir);
  }
  return {};
}

std::string home_folder() {
  if (auto home = absolute_env("HOME"); !home.empty()) return without_trailing_slash(home);
  if (auto home = account_home_folder(); !home.empty()) return home;
  return "/";
}

std::string join_folder(const std::string& base, const std::string& leaf) {
  return base == "/" ? "/" + leaf : base + "/" + leaf;
}

std::string xdg_base_folder(const char* variable, const char* below_home) {
  auto value = absolute_env(variable);
  return without_trailing_slash(value.empty() ? join_folder(home_folder(), below_home) : value);
}

std::string runtime_folder_if_private() {
  const auto runtime = absolute_env("XDG_RUNTIME_DIR");
  if (runtime.empty()) return {};
  struct stat info {};
  // lstat looks at the link itself, so a symbolic link fails the folder test below even when its
  // target would pass.
  if (::lstat(runtime.c_str(), &info) != 0) return {};
  // No permission bit may be set for group or others: mode 0700 passes, 0750 does not.
  const bool private_folder = S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
  return private_folder ? without_trailing_slash(runtime) : std::string();
}

std::string private_temp_folder(const std::string& identifier) {
  const std::string runtime = runtime_folder_if_private();
  const std::string base = runtime.empty() ? xdg_base_folder("XDG_CACHE_HOME", ".cache") : runtime;
  return join_folder(join_folder(base, identifier), "tmp");
}

std::string system_temp_folder() {
  const auto tmp = absolute_env("TMPDIR");
  return tmp.empty() ? std::string("/tmp") : without_trailing_slash(tmp);
}

std::string real_folder(const std::string& path) {
  std::error_code error;
  // The text is normalised before links are followed, so "/a/link/../b" becomes "/a/b" wherever
  // the link points.
  const auto real = std::filesystem::weakly_canonical(std::filesystem::path(path).lexically_normal(), error);
  return without_trailing_slash(error ? std::filesystem::path(path).lexically_normal().string() : real.string());
}

}  // namespace webshell::folders
