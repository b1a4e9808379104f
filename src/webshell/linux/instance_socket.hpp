// One running instance per user and identifier: a lock file held for the
// primary's life and a Unix-domain socket that later launches hand their
// arguments to.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "webshell/core/result.hpp"
#include "webshell/linux/user_folders.hpp"

namespace webshell::desktop {

struct Handover {
  std::vector<std::string> args;
  std::string cwd;
  // The later launch's startup token (XDG_ACTIVATION_TOKEN, else
  // DESKTOP_STARTUP_ID), with which the running window may take the focus.
  std::string activation_token;
};

// The startup token the launching desktop gave this process, or empty.
std::string activation_token_from_environment();

// Largest hand-over message the primary reads.
inline constexpr std::size_t kMaxHandoverBytes = 256U * 1024U;

// Parses one hand-over message; nothing for anything but
// {"args": [texts...], "cwd": text} with an optional "activationToken": text.
std::optional<Handover> parse_handover(std::string_view message);
std::string encode_handover(const Handover& handover);

// The folder for the lock and the socket: $XDG_RUNTIME_DIR when it is a
// private folder of this user, else the fallback below, made 0700. A
// fallback that is a link, belongs to another user or is open to others is
// refused, never used.
Result<std::string> runtime_folder(const std::string& identifier);
// <cache folder>/<identifier>/instance: inside the user's own home, so no
// other user can make it first (a shared /tmp name could be squatted).
std::string fallback_runtime_folder(const std::string& identifier);

// How long the primary gives one connection to say its piece, and how many
// it serves at once; a later launch waits this long for the primary to answer.
inline constexpr int kHandoverDeadlineMs = 1000;
inline constexpr int kMaxHandoverConnections = 16;
inline constexpr int kLaterLaunchPatienceMs = 5000;

class InstanceLock {
 public:
  // Unanswered: an instance runs but this launch could not hand over to it
  // (`why` says why); the launch ends without a window.
  enum class Role { Primary, Secondary, Unanswered };
  struct Acquired {
    Role role = Role::Primary;
    std::string why;
  };

  // Becomes the primary, or hands `handover` to the running primary.
  // `on_handover` is called on a worker thread for each later launch.
  static Result<Acquired> acquire(const std::string& identifier, const Handover& handover,
                                  std::function<void(Handover)> on_handover);
};

}  // namespace webshell::desktop
