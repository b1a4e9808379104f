// What an application is built from: identity, windows, service settings, the
// resolved permission grant and the embedded assets.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "webshell/core/assets.hpp"
#include "webshell/core/permissions.hpp"

namespace webshell {

struct Rgba {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct WindowConfig {
  std::string label;
  std::string url;  // page of the asset set, such as "index.html"
  std::string title;
  int width = 800, height = 600;
  std::optional<int> min_width, min_height, max_width, max_height;
  bool center = false;
  Rgba background;
  bool visible = true;
  bool decorations = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool focus = true, focusable = true;
  bool shadow = true;
  bool fullscreen = false, maximized = false, transparent = false;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool skip_taskbar = false, content_protected = false;
  bool drag_drop_enabled = true;
  bool javascript = true;
  bool zoom_hotkeys = false, browser_extensions = false, incognito = false;
  std::optional<std::string> theme;  // none: follow the system
  bool create = true;                // created when the loop starts
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
};

struct Icon {
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
  int width = 0, height = 0;
  std::vector<std::uint8_t> png;  // the same image as PNG, for toolkits that load files
};

struct SecuritySettings {
  std::optional<std::string> csp;          // none: pages load without a policy
  std::vector<std::string> script_hashes;  // policy source expressions of the scripts
  bool global_api = false;                 // the page never gets a global of its own
};

struct Manifest {
  PackageInfo package;
  std::string identifier;
  std::vector<std::string> bundle_icons;
  std::optional<Icon> default_window_icon;
  std::vector<WindowConfig> windows;
  nlohmann::json services = nlohmann::json::object();  // settings by service name
  SecuritySettings security;
  ResolvedGrant grant;
  std::optional<AssetSet> assets;
  std::optional<std::string> bundle_type;  // installer kind of a packaged build

  [[nodiscard]] const WindowConfig* window(std::string_view label) const {
    for (const auto& w : windows) {
      if (w.label == label) return &w;
    }
    return nullptr;
  }
};

}  // namespace webshell
