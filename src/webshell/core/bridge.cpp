#include "webshell/core/bridge.hpp"

#include <exception>

#include "webshell/core/message.hpp"
#include "webshell/core/runtime.hpp"

namespace webshell {

std::string PageBridge::dispatch_script(const std::string& event, const Json& payload) {
  constexpr auto replace = Json::error_handler_t::replace;
  return "window.__WEBSHELL_INTERNALS__&&window.__WEBSHELL_INTERNALS__.dispatch(" +
         Json(event).dump(-1, ' ', false, replace) + "," + payload.dump(-1, ' ', false, replace) + ")";
}

void PageBridge::load_started() {
  ready_ = false;
  queued_.clear();
}

void PageBridge::emit(const std::string& event, const Json& payload) {
  if (!ready_) {
    if (queued_.size() < kMaxQueuedEvents) queued_.emplace_back(event, payload);
    return;
  }
  if (evaluate_) evaluate_(dispatch_script(event, payload));
}

std::string PageBridge::on_message(std::string_view text, const Responder& responder, bool local_origin) {
  // Parsing a huge message leaves the main thread's heap at its peak; once
  // such a burst ends, that memory goes back to the system.
  if (text.size() >= kLargeMessageBytes) Runtime::get().trim_when_idle();
  auto parsed = parse_bridge_message(text);
  if (!parsed) {
    responder.reject(parsed.message());
    return {};
  }
  std::string command = parsed->cmd;
  if (command == kReadyCommand) {
    ready_ = true;
    while (!queued_.empty()) {
      auto [event, payload] = std::move(queued_.front());
      queued_.pop_front();
      if (evaluate_) evaluate_(dispatch_script(event, payload));
    }
    responder.resolve(nullptr);
    return command;
  }
  if (!ready_) {
    responder.reject("the page is not ready");
    return command;
  }
  // Nothing a call does may throw into the toolkit's loop.
  try {
    if (!deliver_) {
      responder.reject("Command " + command + " not found");
      return command;
    }
    deliver_(Invocation{std::move(parsed->cmd), std::move(parsed->args), label_, label_, local_origin, responder});
  } catch (const std::exception& error) {
    responder.reject(std::string("the call failed: ") + error.what());
  }
  return command;
}

}  // namespace webshell
