// The toolkit half of the script bridge: the page's messages in, the answers out, on the main thread.
#include "webshell/gtk/backend_types.hpp"

namespace webshell::gtk {

namespace {

// Keeps the page's reply handle, and the script context its answer is made
// in, until the call is answered. Both are web-view objects: they are made,
// used and released on the main thread only, so the last reference, wherever
// it is dropped, hands the release to the main loop.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
  CallTimings* timings = nullptr;  // the benchmark's record, when kept
  std::size_t call = CallTimings::kNotRecorded;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(GObjectPtr<JSCContext>::ref(c)) {}
  ~PendingReply() { webkit_script_message_reply_unref(reply); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

std::shared_ptr<PendingReply> make_pending_reply(WebKitScriptMessageReply* reply, JSCContext* context,
                                                 const GtkBackend& backend) {
  auto owned = std::make_unique<PendingReply>(reply, context);
  return {owned.release(), [&backend](PendingReply* pending) {
            if (backend.on_main_thread()) {
              std::unique_ptr<PendingReply>{pending};
            } else {
              post_to_loop([pending] { std::unique_ptr<PendingReply>{pending}; });
            }
          }};
}

void answer(const std::shared_ptr<PendingReply>& pending, bool ok, const std::string& payload) {
  const bool timed = pending->timings != nullptr;
  CallTimings::Clock::time_point handed;
  if (ok) {
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(pending->context.get(), payload.c_str()));
    if (timed) handed = CallTimings::Clock::now();
    webkit_script_message_reply_return_value(pending->reply, value.get());
  } else {
    if (timed) handed = CallTimings::Clock::now();
    webkit_script_message_reply_return_error_message(pending->reply, payload.c_str());
  }
  if (timed) pending->timings->answered(pending->call, handed, CallTimings::Clock::now());
}

// Replies the page must never get: a reply handle released unanswered
// settles the page's promise, so these are kept until the process ends.
void keep_unanswered(std::shared_ptr<PendingReply> pending) {
  static std::mutex mutex;
  static auto* parked = std::make_unique<std::vector<std::shared_ptr<PendingReply>>>().release();
  std::lock_guard lock(mutex);
  parked->push_back(std::move(pending));
}

}  // namespace

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer self) {
  static_cast<GtkWindowImpl*>(self)->on_script_message(message, reply);
  return TRUE;
}

void GtkWindowImpl::on_script_message(JSCValue* message, WebKitScriptMessageReply* reply) {
  CallTimings* timings = backend_.call_timings();
  const std::size_t call =
      timings != nullptr ? timings->received(CallTimings::Clock::now()) : CallTimings::kNotRecorded;
  auto pending = make_pending_reply(reply, jsc_value_get_context(message), backend_);
  pending->timings = timings;
  pending->call = call;
  Responder responder(
      [pending, &backend = backend_](bool ok, std::string payload) {
        if (backend.on_main_thread()) {
          answer(pending, ok, payload);
        } else {
          post_to_loop([pending, ok, payload = std::move(payload)] { answer(pending, ok, payload); });
        }
      },
      [pending] { keep_unanswered(pending); });

  if (!jsc_value_is_string(message)) return responder.reject("invalid message: expected JSON text");
  GCharPtr text(jsc_value_to_string(message));
  const std::size_t length = text ? std::strlen(text.get()) : 0;
  const std::string command = bridge_.on_message(std::string_view(text ? text.get() : "", length), responder,
                                                 is_local_page(webkit_web_view_get_uri(webview_)));
  if (timings != nullptr) timings->named(call, command);
}

}  // namespace webshell::gtk
