// A tiny HTTP/1.1 server on 127.0.0.1 for tests and the benchmark: one thread,
// one connection at a time, canned answers from a handler.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace updater_test {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
};

// answer() adds Connection, and Content-Type and Content-Length where there is a body, so
// `headers` is for extras such as Location.
struct CannedResponse {
  int status = 200;
  // Shared and immutable, so copying a response does not copy a large package. The default is an
  // empty string, not a null pointer, because answer() dereferences it.
  std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;

  static CannedResponse text(int status, std::string body, std::string content_type = "application/json");
};

// Copying is deleted because the thread holds `this` and the destructor closes the descriptors.
class LoopbackServer {
 public:
  using Handler = std::function<CannedResponse(const RecordedRequest&)>;

  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] std::string url(std::string_view path) const;
  [[nodiscard]] std::vector<RecordedRequest> requests() const;

 private:
  void serve();
  void answer(int connection);

  Handler handler_;
  int listener_ = -1;
  // The thread polls the read end, [0]; the destructor writes to [1].
  int stop_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  // Guards requests_, which the server thread appends to while tests read; mutable so that the
  // const requests() can lock it.
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

}  // namespace updater_test
