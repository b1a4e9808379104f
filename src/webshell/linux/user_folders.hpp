// Where files start programs or hold keys, which folders may serve the page
// as base folders, and the private folders the shell makes for itself. The
// folders themselves come from the one resolver, `core/folders`.
#pragma once

#include <string>
#include <vector>

#include "webshell/core/folders.hpp"
#include "webshell/core/result.hpp"

namespace webshell::desktop {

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

}  // namespace webshell::desktop
