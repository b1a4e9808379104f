/*
 * Answers HTTP requests on a loopback port from a background thread, using responses that a
 * caller's handler supplies. The constructor binds and listens before it starts serve(), which
 * waits on the listener and a stop pipe and passes one accepted connection at a time to answer().
 * That method reads the request head, records it under the mutex, calls the handler and writes the
 * reply. The handler therefore runs on the server thread, and state it shares with the test needs
 * its own synchronisation. Destruction signals the pipe, then joins the thread before closing the
 * descriptors.
 */
#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace updater_test {
namespace {

// Compared before a chunk is appended, so a head can pass this by up to one 4096-byte read before
// the connection is dropped.
constexpr std::size_t kMaxHead = 64 * 1024;

std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// One send() may take just part of the data: if 4 of 10 bytes go out, the pointer moves by 4 and
// the loop retries with 6. MSG_NOSIGNAL makes a client that hung up a false result here instead of
// a SIGPIPE that would end the test process.
bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Expects the head without its closing blank line. For "GET /a HTTP/1.1" the spaces are at 3 and
// 6, so the target is the 6 - 3 - 1 = 2 characters from index 4.
RecordedRequest parse_head(const std::string& head) {
  RecordedRequest request;
  std::size_t line_end = head.find("\r\n");
  const std::string first = head.substr(0, line_end);
  const std::size_t space1 = first.find(' ');
  const std::size_t space2 = first.find(' ', space1 + 1);
  request.method = first.substr(0, space1);
  request.target = first.substr(space1 + 1, space2 - space1 - 1);
  while (line_end != std::string::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    // On the last line line_end is npos; substr clamps the huge count to the end of the head, and
    // the loop condition then stops.
    const std::string line = head.substr(start, line_end - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    // Lower-case names let tests look headers up whatever case the client sent. The unsigned char
    // parameter matters because tolower is undefined for negative values.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::size_t value_start = line.find_first_not_of(' ', colon + 1);
    // A repeated header keeps its last value. An empty value is handled apart because substr(npos)
    // would throw.
    request.headers[name] = value_start == std::string::npos ? "" : line.substr(value_start);
  }
  return request;
}

}  // namespace

CannedResponse CannedResponse::text(int status, std::string body, std::string content_type) {
  return CannedResponse{status, std::make_shared<const std::string>(std::move(body)), std::move(content_type), {}};
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel for a free port, which getsockname() reads back below, so parallel test
  // runs do not collide.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error("the loopback test server could not listen");
  }
  port_ = ntohs(address.sin_port);
  // Started last, since serve() uses the listener and the pipe at once. Clients may connect as
  // soon as the constructor returns; the backlog holds them until accept.
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  // The byte wakes poll() in serve(). The join waits for a connection still being answered, and
  // closing first could leave the thread polling descriptors already reused elsewhere.
  const char stop = 'x';
  (void)!::write(stop_pipe_[1], &stop, 1);
  thread_.join();
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
  ::close(listener_);
}

std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Checked before the listener, so a stop request wins over a connection that is waiting.
    if (fds[1].revents != 0) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
  }
}

void LoopbackServer::answer(int connection) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0 || head.size() > kMaxHead) return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  RecordedRequest request = parse_head(head.substr(0, head.find("\r\n\r\n")));
  {
    // The lock ends before the handler runs, so a handler may call requests() without deadlock.
    // Recording before replying means a client that has its response finds its request in the
    // list.
    const std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  const CannedResponse response = handler_(request);
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
  out += "Connection: close\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  // HTTP gives 204 and 304 no body, so the length and type headers are left out too. For other
  // statuses the body pointer must not be null.
  const bool has_body = response.status != 204 && response.status != 304;
  if (has_body) {
    out += "Content-Type: " + response.content_type + "\r\n";
    out += "Content-Length: " + std::to_string(response.body->size()) + "\r\n";
  }
  out += "\r\n";
  if (send_all(connection, out.data(), out.size()) && has_body) {
    send_all(connection, response.body->data(), response.body->size());
  }
  ::shutdown(connection, SHUT_WR);
}

}  // namespace updater_test
