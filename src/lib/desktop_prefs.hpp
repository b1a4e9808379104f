// The desktop preferences the page pushes to the shell. Never stored: every
// start begins with close-to-tray on and the page sends its choice again.
#pragma once

#include <mutex>

namespace quorvelle {

class DesktopPrefs {
 public:
  DesktopPrefs() = default;
  DesktopPrefs(DesktopPrefs&& other) noexcept : close_to_tray_(other.close_to_tray()) {}
  DesktopPrefs(const DesktopPrefs&) = delete;
  DesktopPrefs& operator=(const DesktopPrefs&) = delete;
  DesktopPrefs& operator=(DesktopPrefs&&) = delete;

  // Each holds the lock for the one read or write only.
  [[nodiscard]] bool close_to_tray() const {
    std::lock_guard lock(mutex_);
    return close_to_tray_;
  }
  void set_close_to_tray(bool value) {
    std::lock_guard lock(mutex_);
    close_to_tray_ = value;
  }

 private:
  mutable std::mutex mutex_;
  bool close_to_tray_ = true;
};

}  // namespace quorvelle
