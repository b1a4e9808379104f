// The base folders of this platform, by the names the grant's file scope uses
// ($APPCONFIG, $HOME, $DOWNLOAD ...), read from the environment when asked;
// the file service asks once, at start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "webshell/core/permissions.hpp"

namespace webshell {

// APPCONFIG, APPDATA, APPLOCALDATA, APPCACHE, APPLOG, HOME, DOWNLOAD, DESKTOP, DOCUMENT, TEMP.
const std::vector<std::string>& base_folder_names();

// APPCONFIG = $XDG_CONFIG_HOME/<identifier>; APPDATA and APPLOCALDATA =
// $XDG_DATA_HOME/<identifier>; APPCACHE = $XDG_CACHE_HOME/<identifier>;
// APPLOG = APPDATA/logs; DOWNLOAD, DESKTOP and DOCUMENT from the user's
// user-dirs.dirs, else $HOME/Downloads, $HOME/Desktop, $HOME/Documents;
// TEMP = the page's own temporary folder (never a shared one such as /tmp).
BaseFolders base_folders_from_environment(const std::string& identifier);

// The setting a base folder comes from ("DOWNLOAD" -> "XDG_DOWNLOAD_DIR"),
// named when a folder it gives cannot be used.
std::string base_folder_setting(const std::string& name);

// The web view's own data and cache folders ($APPLOCALDATA/EBWebView and
// $APPCACHE/EBWebView), which the grant denies to the page.
struct WebViewFolders {
  std::string data;
  std::string cache;
};
WebViewFolders webview_folders(const BaseFolders& folders);

// One line of user-dirs.dirs (`XDG_DOWNLOAD_DIR="$HOME/Downloads"`): the key
// and the folder it names, or an empty key when the line names none.
struct UserDirLine {
  std::string key;
  std::string folder;
};
UserDirLine parse_user_dir_line(std::string_view line, const std::string& home);

}  // namespace webshell
