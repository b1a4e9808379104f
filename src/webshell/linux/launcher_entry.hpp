// The desktop launcher entry's count, over the session bus.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace webshell::desktop {

// Connects to the session bus once, asynchronously, when made: the main
// thread never waits for the bus, and a session without one is not asked
// again at every update. Main thread only.
class LauncherEntry {
 public:
  explicit LauncherEntry(std::string identifier);
  ~LauncherEntry();
  LauncherEntry(const LauncherEntry&) = delete;
  LauncherEntry& operator=(const LauncherEntry&) = delete;

  // Shows `count` on the application's launcher entry, or hides it when
  // none: at once when connected, else once the connection is made; never
  // when there is no bus.
  void update(std::optional<std::int64_t> count);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace webshell::desktop
