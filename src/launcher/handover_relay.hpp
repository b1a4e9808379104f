// Hand-overs from later launches, passed from the launcher, which takes the
// instance lock before anything else is loaded, to the application module,
// which handles them once it runs. Those that arrive in between wait here.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "webshell/linux/instance_socket.hpp"

namespace quorvelle {

class HandoverRelay {
 public:
  using Target = std::function<void(webshell::desktop::Handover)>;

  // Called on the instance socket's threads.
  void deliver(webshell::desktop::Handover handover) {
    Target target;
    {
      std::lock_guard lock(mutex_);
      if (!target_) {
        pending_.push_back(std::move(handover));
        return;
      }
      target = target_;
    }
    target(std::move(handover));
  }

  // From now on hand-overs go to `target`, those that waited first.
  void attach(Target target) {
    std::vector<webshell::desktop::Handover> waiting;
    {
      std::lock_guard lock(mutex_);
      target_ = target;
      waiting.swap(pending_);
    }
    for (auto& handover : waiting) target(std::move(handover));
  }

 private:
  std::mutex mutex_;
  Target target_;
  std::vector<webshell::desktop::Handover> pending_;
};

// What the launcher hands the application module once it is the primary.
struct PrimaryStart {
  std::vector<std::string> args;
  std::string cwd;
  HandoverRelay* relay = nullptr;
};

inline constexpr const char* kAppEntry = "quorvelle_run_primary";
using AppEntry = void (*)(const PrimaryStart& start);

}  // namespace quorvelle
