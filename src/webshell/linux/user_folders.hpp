// The one resolver of the user's home and XDG base folders. The web view's
// own folders, the page's file scope (whose deny rule names those folders)
// and the desktop entries all take their folders from here, so they can
// never disagree.
#pragma once

#include <string>

namespace webshell::desktop {

// $HOME when it is absolute, else the home of the password entry, else "/";
// without a trailing slash.
std::string home_folder();

// The XDG variable when it is absolute (the rules ignore relative values),
// else `below_home` inside the home; without a trailing slash.
std::string xdg_base_folder(const char* variable, const char* below_home);

// $TMPDIR when it is absolute, else "/tmp"; without a trailing slash.
std::string temp_folder();

// "/a" + "b" -> "/a/b"; "/" + "b" -> "/b".
std::string join_folder(const std::string& base, const std::string& leaf);

// "/a/b//" -> "/a/b"; "/" stays "/".
std::string without_trailing_slash(std::string path);

}  // namespace webshell::desktop
