#include "webshell/linux/user_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace webshell::desktop {

namespace {

std::string absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // The XDG rules ignore relative values.
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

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

std::string join_folder(const std::string& base, const std::string& leaf) {
  return base == "/" ? "/" + leaf : base + "/" + leaf;
}

std::string temp_folder() {
  auto value = absolute_env("TMPDIR");
  return without_trailing_slash(value.empty() ? "/tmp" : value);
}

std::string xdg_base_folder(const char* variable, const char* below_home) {
  auto value = absolute_env(variable);
  return without_trailing_slash(value.empty() ? join_folder(home_folder(), below_home) : value);
}

}  // namespace webshell::desktop
