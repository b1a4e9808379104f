// The one resolver of the user's home, the XDG base folders and the
// temporary folders, and the one place paths are normalised. The web view's
// own folders, the page's file scope (whose deny rule names those folders),
// the desktop entries, the single-instance folder and the updater's
// downloads all take their folders from here, so they can never disagree.
// POSIX only: the launcher uses it before any toolkit is loaded.
#pragma once

#include <string>
#include <string_view>

namespace webshell::folders {

// $HOME when it is absolute, else the home of the password entry, else "/";
// without a trailing slash.
std::string home_folder();

// The home of the password entry, whatever $HOME says; empty without one.
std::string account_home_folder();

// The XDG variable when it is absolute (the rules ignore relative values),
// else `below_home` inside the home; without a trailing slash.
std::string xdg_base_folder(const char* variable, const char* below_home);

// $XDG_RUNTIME_DIR when it is a private folder of this user, else empty.
std::string runtime_folder_if_private();

// The page's own temporary folder: <runtime folder>/<identifier>/tmp when
// $XDG_RUNTIME_DIR is a private folder of this user, else
// <cache folder>/<identifier>/tmp. Not made here.
std::string private_temp_folder(const std::string& identifier);

// The system's temporary folder, for the shell's own files (never the
// page's): $TMPDIR when it is absolute, else /tmp; without a trailing slash.
std::string system_temp_folder();

// "/a" + "b" -> "/a/b"; "/" + "b" -> "/b".
std::string join_folder(const std::string& base, const std::string& leaf);

// "/a/b//" -> "/a/b"; "/" stays "/".
std::string without_trailing_slash(std::string path);

// "/a/./b/../c/" -> "/a/c": lexically normal, without a trailing slash.
std::string normalise_absolute(std::string_view path);

// `path` normalised, with every link of its existing part resolved.
std::string real_folder(const std::string& path);

}  // namespace webshell::folders
