// A blocking HTTP GET over libcurl for the feed check and the package download.
// It runs on the caller's thread; the service puts it on the blocking pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "webshell/core/result.hpp"

namespace webshell::updater {

using Bytes = std::vector<std::uint8_t>;

struct Progress {
  std::uint64_t chunk = 0;             // bytes in this write
  std::uint64_t received = 0;          // bytes so far
  std::optional<std::uint64_t> total;  // from Content-Length, when the server sent one
};
using ProgressFn = std::function<void(const Progress&)>;

struct HttpRequest {
  std::string url;
  std::string accept;
  std::optional<std::size_t> max_body;         // larger answers fail instead of filling memory
  std::chrono::milliseconds total_timeout{0};  // 0: no limit on the whole transfer
  ProgressFn progress;
  bool https_redirects_only = false;  // redirects may not leave https
  // When set, the body goes here piece by piece instead of into the response;
  // a failure stops the transfer with that error.
  std::function<Result<void>(std::span<const std::uint8_t>)> sink = nullptr;
};

struct HttpResponse {
  long status = 0;
  Bytes body;
};

// Only http and https, also on redirects; TLS peers and host names are verified.
// A transport failure is an error; any HTTP status is a response.
Result<HttpResponse> http_get(const HttpRequest& request);

}  // namespace webshell::updater
