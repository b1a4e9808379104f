// The tray icon as today's panels show it: a StatusNotifierItem on the session
// bus, registered with org.kde.StatusNotifierWatcher, with its menu exported
// over com.canonical.dbusmenu. GNOME (with its AppIndicator extension), KDE
// Plasma, and the panels of wlroots and X11 desktops alike read it; it needs
// no X11. Everything runs on the thread whose main context is the default one
// (the main thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/core/backend.hpp"
#include "webshell/core/manifest.hpp"

namespace webshell::desktop {

inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kItemPath = "/StatusNotifierItem";
inline constexpr const char* kMenuPath = "/StatusNotifierItem/Menu";

// IconPixmap's ARGB32 in network byte order, from straight RGBA rows.
std::vector<std::uint8_t> argb_from_rgba(const std::vector<std::uint8_t>& rgba);

class StatusNotifierItem {
 public:
  struct Config {
    std::string id;         // Id: stable across runs
    std::string title;      // Title and the tooltip's title
    std::string icon_name;  // IconName, for panels that take only names
    std::optional<Icon> icon;
    std::vector<MenuItem> menu;
    std::function<void()> on_activate;            // primary click on the icon
    std::function<void()> on_secondary_activate;  // middle click
    std::function<void(const std::string& item_id)> on_menu;
    // Called with true once a watcher took the item, with false when there is
    // none (at start, or when it goes away).
    std::function<void(bool registered)> on_registration;
  };

  // Connects to the session bus asynchronously; without a bus it reports
  // false once and stays quiet.
  explicit StatusNotifierItem(Config config);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  [[nodiscard]] bool registered() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace webshell::desktop
