// A link waiting to be handed to the page. Nothing on this platform fills it,
// so taking it answers nothing; the page still asks at start.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quorvelle::notifications {

class PendingLink {
 public:
  PendingLink() = default;
  PendingLink(PendingLink&& other) noexcept : link_(other.take()) {}
  PendingLink(const PendingLink&) = delete;
  PendingLink& operator=(const PendingLink&) = delete;
  PendingLink& operator=(PendingLink&&) = delete;

  std::optional<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(link_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<std::string> link_;
};

}  // namespace quorvelle::notifications
