// One call from a page: a command name, its JSON arguments, the web view it
// came from, and a responder that answers it exactly once.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "webshell/core/result.hpp"

namespace webshell {

using Json = nlohmann::json;

// Delivers the answer of one call to its page. Safe to use from any thread;
// the first resolve or reject wins and later ones are dropped, so a command
// can never answer twice.
class Responder {
 public:
  using Sink = std::function<void(bool ok, std::string payload)>;  // JSON text or error text
  // Keeps the page's side of a call that will never be answered.
  using Park = std::function<void()>;

  explicit Responder(Sink sink, Park park = nullptr)
      : state_(std::make_shared<State>(std::move(sink), std::move(park))) {}

  // A value holding text that is not UTF-8 cannot be written as JSON; the
  // page then gets a clear error instead of the shell failing.
  void resolve(const Json& value) const {
    std::string text;
    try {
      text = value.dump();
    } catch (const Json::exception&) {
      return deliver(false, "the answer holds text that is not UTF-8");
    }
    deliver(true, std::move(text));
  }
  void reject(std::string message) const { deliver(false, std::move(message)); }
  // A result's value (null for a void one), or its error text.
  template <class T>
  void answer(const Result<T>& result) const {
    if (!result) return reject(result.message());
    if constexpr (std::is_void_v<T>) {
      resolve(nullptr);
    } else {
      resolve(Json(result.value()));
    }
  }
  // The call is never answered (the program is ending): the page's promise
  // stays pending rather than settling when the responder goes away.
  void park() const {
    if (state_->answered.exchange(true)) return;
    if (state_->park) state_->park();
  }
  [[nodiscard]] bool answered() const { return state_->answered.load(); }

 private:
  struct State {
    State(Sink s, Park p) : sink(std::move(s)), park(std::move(p)) {}
    Sink sink;
    Park park;
    std::atomic<bool> answered{false};
  };

  void deliver(bool ok, std::string payload) const {
    if (state_->answered.exchange(true)) return;
    state_->sink(ok, std::move(payload));
  }

  std::shared_ptr<State> state_;
};

struct Invocation {
  std::string command;  // "set_badge", or "<service>|<operation>"
  Json args;            // always an object
  std::string window;   // label of the calling web view's window
  std::string webview;  // label of the calling web view
  bool local_origin = false;
  Responder responder;
};

}  // namespace webshell
