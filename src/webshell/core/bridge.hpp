// The platform-neutral half of the script bridge of one web view: the checks
// on every message, the ready handshake, the queue of events raised before the
// page listens, and the script that hands an event to the page. The toolkit
// half only carries text both ways; everything here runs on the main thread.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "webshell/core/invocation.hpp"

namespace webshell {

class PageBridge {
 public:
  // Events queued before the page is ready; later ones are dropped.
  static constexpr std::size_t kMaxQueuedEvents = 256;
  // A message this large makes the shell give memory back to the system
  // once the page has stopped sending for a moment.
  static constexpr std::size_t kLargeMessageBytes = 1024U * 1024U;
  // The command with which the page says it listens.
  static constexpr std::string_view kReadyCommand = "__ready";

  using Evaluate = std::function<void(const std::string& script)>;
  using Deliver = std::function<void(Invocation)>;

  PageBridge(std::string label, Evaluate evaluate, Deliver deliver)
      : label_(std::move(label)), evaluate_(std::move(evaluate)), deliver_(std::move(deliver)) {}

  // A new page starts loading: it is not ready and the queue is dropped.
  void load_started();

  // One message from the page. `local_origin` says whether the page is the
  // shell's own. Every message is answered exactly once through `responder`,
  // here or by whoever takes the call. Returns the command the message named
  // (empty when it was refused before naming one).
  std::string on_message(std::string_view text, const Responder& responder, bool local_origin);

  // Raises `event` in the page now, or once it is ready.
  void emit(const std::string& event, const Json& payload);

  [[nodiscard]] bool ready() const { return ready_; }
  [[nodiscard]] std::size_t queued() const { return queued_.size(); }

  // The script that hands one event to the page's dispatcher; text that is
  // not UTF-8 is replaced.
  static std::string dispatch_script(const std::string& event, const Json& payload);

 private:
  std::string label_;
  Evaluate evaluate_;
  Deliver deliver_;
  bool ready_ = false;
  std::deque<std::pair<std::string, Json>> queued_;
};

}  // namespace webshell
