// Desktop entries of the freedesktop standards: the handler of the
// application's link schemes (made the default in mimeapps.list) and the
// autostart entry.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "webshell/core/result.hpp"

namespace webshell::desktop {

struct XdgFolders {
  std::string data_home;    // $XDG_DATA_HOME or ~/.local/share
  std::string config_home;  // $XDG_CONFIG_HOME or ~/.config
  static XdgFolders from_environment();
};

// The Exec= value that runs `executable` with `args` (%u for a link),
// quoted as the desktop-entry format requires.
std::string exec_line(const std::string& executable, const std::vector<std::string>& args);

struct SchemeHandler {
  std::string identifier;    // com.example.app
  std::string product_name;  // shown by launchers
  std::string executable;    // full path
  std::span<const std::uint8_t> icon_png;
};

// Always: the program's own scheme. WhenUnset: a scheme other programs handle
// too (mailto), taken only while no other installed handler is the default.
enum class DefaultHandler { Always, WhenUnset };

// Adds `scheme` to the handler entry and makes it the default handler as
// `policy` says. A mimeapps.list kept as a link is written through the link.
Result<void> register_scheme(const XdgFolders& folders, const SchemeHandler& handler, const std::string& scheme,
                             DefaultHandler policy = DefaultHandler::Always);

// Path of the handler entry.
std::string handler_entry_path(const XdgFolders& folders, const std::string& identifier);

std::string autostart_entry_path(const XdgFolders& folders, const std::string& identifier);
Result<void> enable_autostart(const XdgFolders& folders, const SchemeHandler& app,
                              const std::vector<std::string>& args);
Result<void> disable_autostart(const XdgFolders& folders, const std::string& identifier);
bool autostart_enabled(const XdgFolders& folders, const std::string& identifier);

// The running executable's full path.
std::string current_executable();

}  // namespace webshell::desktop
