/*
 * Works out which folders can make programs start or hold keys, and judges paths against them.
 * startup_folders gathers homes and XDG folders from the environment and hands them to
 * startup_folders_of, which builds the two lists in StartupFolders. base_folder_fault and
 * starts_programs then compare a path with those lists, resolving it through real_folder first as
 * the list entries were. ensure_private_folder stands apart: it creates a folder and checks it on
 * the open descriptor.
 */
#include "webshell/linux/user_folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "webshell/core/unique_fd.hpp"

namespace webshell::desktop {

using folders::account_home_folder;
using folders::home_folder;
using folders::join_folder;
using folders::real_folder;
using folders::without_trailing_slash;
using folders::xdg_base_folder;

namespace {

// A bare prefix is not enough: "/home/ab" starts with "/home/a", but its character at index 7 is
// "b" and not a slash, so it is not below. "/" needs its own case because it already ends in the
// slash. Other folders must come without a trailing slash.
bool at_or_below(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

void add_unique(std::vector<std::string>& list, std::string path) {
  if (path.empty()) return;
  for (const auto& known : list) {
    if (known == path) return;
  }
  list.push_back(std::move(path));
}

// Files directly in a home that a shell or a desktop session runs at sign-in.
constexpr std::array<std::string_view, 22> kHomeStartupFiles{
    ".bashrc",   ".bash_profile", ".bash_login",      ".bash_logout", ".profile",  ".zshrc",
    ".zprofile", ".zshenv",       ".zlogin",          ".zlogout",     ".login",    ".logout",
    ".cshrc",    ".tcshrc",       ".kshrc",           ".mkshrc",      ".xprofile", ".xsessionrc",
    ".xinitrc",  ".xsession",     ".pam_environment", ".Xresources"};

// Folders below a home everything in which starts programs or holds keys.
constexpr std::array<std::string_view, 5> kHomeWhollyFolders{".ssh", ".gnupg", ".config/autostart", ".config/systemd",
                                                             ".local/share/applications"};

std::string errno_text(const std::string& what, int code) {
  return what + ": " + std::strerror(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

StartupFolders startup_folders_of(const std::vector<std::string>& homes, const std::vector<std::string>& config_homes,
                                  const std::vector<std::string>& data_homes) {
  StartupFolders folders;
  // The default .config and .local/share of each home are added to the given ones, so they stay
  // covered when the XDG variables point elsewhere. The overlap with kHomeWhollyFolders is
  // harmless, as add_unique drops repeats.
  std::vector<std::string> configs = config_homes;
  std::vector<std::string> datas = data_homes;
  for (const auto& home : homes) {
    if (home.empty()) continue;
    add_unique(folders.holding, real_folder(home));
    add_unique(configs, join_folder(home, ".config"));
    add_unique(datas, join_folder(home, ".local/share"));
    for (const auto leaf : kHomeWhollyFolders)
      add_unique(folders.wholly, real_folder(join_folder(home, std::string(leaf))));
  }
  for (const auto& config : configs) {
    if (config.empty()) continue;
    add_unique(folders.holding, real_folder(config));
    for (const char* leaf : {"autostart", "systemd", "environment.d"}) {
      add_unique(folders.wholly, real_folder(join_folder(config, leaf)));
    }
  }
  for (const auto& data : datas) {
    if (!data.empty()) add_unique(folders.wholly, real_folder(join_folder(data, "applications")));
  }
  return folders;
}

StartupFolders startup_folders(const std::vector<std::string>& more_homes) {
  std::vector<std::string> homes = more_homes;
  homes.push_back(home_folder());
  if (auto account = account_home_folder(); !account.empty()) homes.push_back(account);
  return startup_folders_of(homes, {xdg_base_folder("XDG_CONFIG_HOME", ".config")},
                            {xdg_base_folder("XDG_DATA_HOME", ".local/share")});
}

std::string base_folder_fault(const std::string& folder, const StartupFolders& startup) {
  const std::string real = real_folder(folder);
  if (real == "/") return "it is the root folder";
  for (const auto& home : startup.holding) {
    // Both directions matter for a home "/home/a": the folder "/home/a" is the home itself and
    // "/home" contains it. "/home/a/docs" passes this loop and is then held against the wholly
    // list.
    if (real == home) return "it is " + home + ", which holds start-up files";
    if (at_or_below(home, real)) return "it holds " + home + ", which holds start-up files";
  }
  for (const auto& wholly : startup.wholly) {
    if (at_or_below(real, wholly)) return "it lies in " + wholly + ", where files start programs or hold keys";
    if (at_or_below(wholly, real)) return "it holds " + wholly + ", where files start programs or hold keys";
  }
  return {};
}

bool starts_programs(const std::string& path, const StartupFolders& startup) {
  const std::string real = real_folder(path);
  for (const auto& wholly : startup.wholly) {
    if (at_or_below(real, wholly)) return true;
  }
  // The start-up names count only directly inside a holding folder: with the home "/home/a",
  // "/home/a/.bashrc" matches, while "/home/a/x/.bashrc" has another parent and does not.
  const std::filesystem::path as_path(real);
  const std::string parent = as_path.parent_path().string();
  const std::string name = as_path.filename().string();
  for (const auto& folder : startup.holding) {
    if (parent != folder) continue;
    for (const auto file : kHomeStartupFiles) {
      if (name == file) return true;
    }
    // mimeapps.list and the desktop-specific gnome-mimeapps.list and so on.
    if (name.ends_with("mimeapps.list")) return true;
  }
  return false;
}

Result<std::string> ensure_private_folder(const std::string& path) {
  if (path.empty() || path.front() != '/') return make_error("the folder " + path + " is not an absolute path");
  // Normalising works on the text alone, so "/home/a/x/../y/" becomes "/home/a/y" and the loop
  // below does not create x.
  const std::string folder = without_trailing_slash(std::filesystem::path(path).lexically_normal().string());
  // Missing parents are made private too; existing ones are left as they are.
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    const std::string parent = folder.substr(0, slash);
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
      return make_error(errno_text("cannot create " + parent, errno));
    }
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return make_error(errno_text("cannot create " + folder, errno));
  }
  // Opened without following a link, so the check is of the folder itself.
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    // errno is saved at once because building the message may change it.
    const int code = errno;
    if (code == ELOOP || code == ENOTDIR)
      return make_error(folder + " is not a folder (a link or a file is in its place)");
    return make_error(errno_text("cannot open " + folder, code));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return make_error(errno_text("cannot examine " + folder, errno));
  if (info.st_uid != ::getuid()) {
    return make_error(folder + " belongs to another user (uid " + std::to_string(info.st_uid) + ")");
  }
  // 077 covers the group and other bits: mode 0750 leaves 050 and is refused, 0700 leaves 0 and
  // passes.
  if ((info.st_mode & 077) != 0) return make_error(folder + " may be entered by other users; it must have mode 0700");
  return folder;
}

}  // namespace webshell::desktop
