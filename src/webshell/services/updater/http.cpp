/*
 * Performs one blocking GET through the libcurl functions that curl() gives access to. http_get
 * keeps the handle, the header list and a Transfer on its stack, and easy_perform calls on_body
 * for each piece of the answer. on_body passes the piece to the request's sink or appends it to
 * the body, and records in Transfer why it stopped. http_get can then report that reason instead
 * of curl's general write error.
 */
#include "webshell/services/updater/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "webshell/services/updater/curl_library.hpp"

namespace webshell::updater {

using detail::curl;
using detail::CurlLibrary;

namespace {

// http_get makes a handle only after curl() returned a library, so the deleters can call through
// curl() without a null check.
struct EasyDeleter {
  void operator()(CURL* handle) const { curl()->easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl()->slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

constexpr long kConnectTimeoutMs = 15'000;
constexpr long kMaxRedirects = 5;
// A download that moves less than this many bytes per second for the window below is given up.
constexpr long kLowSpeedBytes = 1;
constexpr long kLowSpeedWindowSeconds = 60;
// Content-Length is only a hint for the first allocation; it is not trusted beyond this.
constexpr std::uint64_t kMaxReserve = 256ull << 20;

bool global_init() {
  // The stored code makes later calls repeat the first outcome: a failed initialisation is not
  // tried again, and threads arriving together wait for the one attempt.
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl()->global_init(CURL_GLOBAL_DEFAULT); });
  return code == CURLE_OK;
}

struct Transfer {
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
  Bytes body;
  std::uint64_t received = 0;
  bool over_limit = false;
  bool reserved = false;
  std::optional<std::string> sink_error;
};

std::optional<std::uint64_t> content_length(CURL* handle) {
  // curl reports -1 for an unknown length; that becomes no value, which keeps it apart from a real
  // length of 0.
  curl_off_t length = -1;
  if (curl()->easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(length);
}

// curl goes on only when the return value equals the bytes it offered, so each early return of 0
// ends the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t chunk = size * count;
  const auto& request = *transfer.request;
  // Checked before the piece is used, so nothing beyond the limit reaches the sink or the body.
  // With a limit of 100 and 90 received, 10 more bytes pass and 11 set over_limit.
  if (request.max_body && transfer.received + chunk > *request.max_body) {
    transfer.over_limit = true;
    return 0;  // makes curl stop with a write error
  }
  const auto total = content_length(transfer.handle);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  if (request.sink) {
    if (auto taken = request.sink({bytes, chunk}); !taken) {
      transfer.sink_error = taken.message();
      return 0;
    }
  } else {
    // Reserves once, at the first piece. An announced 1 GiB reserves 256 MiB, and the vector grows
    // by itself beyond that.
    if (!transfer.reserved && total) {
      transfer.body.reserve(static_cast<std::size_t>(std::min(*total, kMaxReserve)));
      transfer.reserved = true;
    }
    transfer.body.insert(transfer.body.end(), bytes, bytes + chunk);
  }
  transfer.received += chunk;
  if (request.progress) request.progress(Progress{chunk, transfer.received, total});
  return chunk;
}

template <class T>
bool set(CURL* handle, CURLoption option, T value) {
  return curl()->easy_setopt(handle, option, value) == CURLE_OK;
}

}  // namespace

Result<HttpResponse> http_get(const HttpRequest& request) {
  std::string load_error;
  const CurlLibrary* library = curl(&load_error);
  if (library == nullptr) return make_error(load_error);
  if (!global_init()) return make_error("the HTTP client could not be initialised");
  EasyHandle handle(library->easy_init());
  if (!handle) return make_error("the HTTP client could not be initialised");
  CURL* h = handle.get();

  // curl keeps a pointer to this list, not a copy, so the list has to outlive easy_perform.
  Slist headers(library->slist_append(nullptr, ("Accept: " + request.accept).c_str()));
  if (!headers) return make_error("out of memory building the request headers");

  Transfer transfer;
  transfer.handle = h;
  transfer.request = &request;
  char error_text[CURL_ERROR_SIZE] = {};

  // The chain stops at the first refused option, so a libcurl that lacks one fails the request
  // instead of running without it. The numbers are passed as long because curl_easy_setopt is
  // variadic and converts nothing.
  const bool configured = set(h, CURLOPT_URL, request.url.c_str()) && set(h, CURLOPT_PROTOCOLS_STR, "http,https") &&
                          set(h, CURLOPT_REDIR_PROTOCOLS_STR, request.https_redirects_only ? "https" : "http,https") &&
                          set(h, CURLOPT_FOLLOWLOCATION, 1L) && set(h, CURLOPT_MAXREDIRS, kMaxRedirects) &&
                          set(h, CURLOPT_SSL_VERIFYPEER, 1L) && set(h, CURLOPT_SSL_VERIFYHOST, 2L) &&
                          set(h, CURLOPT_NOSIGNAL, 1L) && set(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) &&
                          set(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count())) &&
                          set(h, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes) &&
                          set(h, CURLOPT_LOW_SPEED_TIME, kLowSpeedWindowSeconds) &&
                          set(h, CURLOPT_HTTPHEADER, headers.get()) && set(h, CURLOPT_WRITEFUNCTION, &on_body) &&
                          set(h, CURLOPT_WRITEDATA, &transfer) && set(h, CURLOPT_ERRORBUFFER, error_text);
  if (!configured) return make_error("the HTTP client rejected its settings for " + request.url);

  const CURLcode code = library->easy_perform(h);
  // Both stops made by on_body also surface as a curl error code, so they are tested before it to
  // keep the specific message.
  if (transfer.over_limit) {
    return make_error("the answer from " + request.url + " is larger than " + std::to_string(*request.max_body) +
                      " bytes");
  }
  if (transfer.sink_error) return make_error(*transfer.sink_error);
  if (code != CURLE_OK) {
    // curl may leave the buffer empty, in which case the general text for the code is used.
    const std::string detail = error_text[0] != '\0' ? error_text : library->easy_strerror(code);
    return make_error("the request to " + request.url + " failed: " + detail);
  }
  HttpResponse response;
  library->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace webshell::updater
