/*
 * Turns text and results into forms the page can receive, and moves slow work off the calling
 * thread. Services call `answer` when they already hold a result, and answer_from_blocking_pool
 * when a job has still to produce one.
 */
#include "webshell/services/service_support.hpp"

#include <glib.h>

#include <memory>

#include "webshell/core/runtime.hpp"
#include "webshell/linux/glib_owned.hpp"

namespace webshell::service_support {

// The length is passed along, so the view needs no closing NUL; a NUL inside the text makes it
// invalid.
bool is_utf8(std::string_view text) { return g_utf8_validate_len(text.data(), text.size(), nullptr) != FALSE; }

std::string readable_text(const std::string& text) {
  if (is_utf8(text)) return text;
  const glib::CharPtr valid(g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size())));
  return valid ? std::string(valid.get()) : std::string();
}

void answer(const Invocation& call, const Result<void>& result) { call.responder.answer(result); }

void answer(const Invocation& call, const Result<Json>& result) { call.responder.answer(result); }

void answer_from_blocking_pool(const Invocation& call, std::function<Result<Json>()> job) {
  // The pool's job type carries no value, so the value travels beside it.
  auto value = std::make_shared<Json>();
  // Copied, because the call is answered only after this function has returned.
  Responder responder = call.responder;
  Runtime::get().spawn_blocking(
      [job = std::move(job), value]() -> Result<void> {
        auto result = job();
        // On failure `value` stays null and is not read, as the callback then rejects with the
        // error's text.
        if (!result) return result.error();
        *value = std::move(result).value();
        return success();
      },
      [responder, value](const Result<void>& done) {
        if (done) {
          responder.resolve(*value);
        } else {
          responder.reject(done.message());
        }
      });
}

}  // namespace webshell::service_support
