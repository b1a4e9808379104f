// The one resolver of the user's home and XDG base folders. The web view's
// own folders, the page's file scope (whose deny rule names those folders)
// and the desktop entries all take their folders from here, so they can
// never disagree.
#pragma once

#include <string>
#include <vector>

#include "webshell/core/result.hpp"

namespace webshell::desktop {

// $HOME when it is absolute, else the home of the password entry, else "/";
// without a trailing slash.
std::string home_folder();

// The home of the password entry, whatever $HOME says; empty without one.
std::string account_home_folder();

// The XDG variable when it is absolute (the rules ignore relative values),
// else `below_home` inside the home; without a trailing slash.
std::string xdg_base_folder(const char* variable, const char* below_home);

// "/a" + "b" -> "/a/b"; "/" + "b" -> "/b".
std::string join_folder(const std::string& base, const std::string& leaf);

// "/a/b//" -> "/a/b"; "/" stays "/".
std::string without_trailing_slash(std::string path);

// `path` normalised, with every link of its existing part resolved.
std::string real_folder(const std::string& path);

// Where files start programs or hold keys, as real paths.
struct StartupFolders {
  // Folders whose own files start programs: the homes (.bashrc, .profile ...)
  // and the configuration homes (mimeapps.list).
  std::vector<std::string> holding;
  // Folders everything below which starts programs or holds keys: ~/.ssh,
  // autostart, systemd, environment.d, the application entries.
  std::vector<std::string> wholly;
};

// For the given homes and XDG configuration and data homes.
StartupFolders startup_folders_of(const std::vector<std::string>& homes, const std::vector<std::string>& config_homes,
                                  const std::vector<std::string>& data_homes);
// For $HOME, the password entry's home, `more_homes` and the XDG variables now.
StartupFolders startup_folders(const std::vector<std::string>& more_homes = {});

// Why `folder` cannot serve as a base folder of the page: it is a home, one
// of its parents, or holds start-up files; empty when it can.
std::string base_folder_fault(const std::string& folder, const StartupFolders& startup);

// Whether writing `path` could make a program start (or reveal a key):
// a shell or session start-up file, mimeapps.list, anything below a folder
// of `startup.wholly`.
bool starts_programs(const std::string& path, const StartupFolders& startup);

// Makes `path` and its missing parents with mode 0700, then checks that it is
// a folder (not a link) of this user that nobody else may enter; an existing
// one that is not is refused, never changed.
Result<std::string> ensure_private_folder(const std::string& path);

// The page's own temporary folder: <runtime folder>/<identifier>/tmp when
// $XDG_RUNTIME_DIR is a private folder of this user, else
// <cache folder>/<identifier>/tmp. Not made here.
std::string private_temp_folder(const std::string& identifier);

// $XDG_RUNTIME_DIR when it is a private folder of this user, else empty.
std::string runtime_folder_if_private();

}  // namespace webshell::desktop
