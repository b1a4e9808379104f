/*
 * Lets one process per identifier act as the primary and has later launches pass it their
 * arguments. A file lock decides the role: the process that gets it replaces the Unix socket
 * beside it and listens, while one that doesn't sends its arguments there as a line of JSON and
 * waits for an acknowledgement. The primary accepts on a detached thread and serves each
 * connection on a further one, which checks the peer's user, reads, parses, acknowledges and then
 * runs the callback. The lock has to be held before the socket path is touched.
 */
#include "webshell/linux/instance_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "webshell/core/unique_fd.hpp"

namespace webshell::desktop {

namespace {

std::string errno_text(const std::string& what) {
  // Copied first, because building the text below may change errno.
  const int code = errno;
  return what + ": " + std::strerror(code) + " (os error " + std::to_string(code) + ")";
}

Result<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equality is refused too, as the terminating NUL needs a byte: with Linux's 108-byte sun_path,
  // 107 characters fit and 108 do not.
  if (path.size() >= sizeof(address.sun_path)) return make_error("the instance socket path is too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
    // the process. A send may take only part of the data, hence the loop.
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Clamped at zero because poll takes a negative timeout as "wait forever".
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// Waits until `fd` is readable or the deadline passes.
bool readable_before(int fd, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    pollfd entry{fd, POLLIN, 0};
    // The time left is worked out again on each pass, so repeated signals cannot stretch the wait.
    // A hangup also counts as ready, and the caller's recv then reports it.
    const int ready = ::poll(&entry, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

// Hands over to the primary; true once it acknowledged.
bool hand_over(const std::string& socket_path, const std::string& message) {
  auto address = socket_address(socket_path);
  if (!address) return false;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un)) != 0) {
    return false;
  }
  timeval timeout{2, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (!send_all(fd.get(), message)) return false;
  ::shutdown(fd.get(), SHUT_WR);
  // The primary may spend one full handover deadline reading, so the sender waits for two.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandoverDeadlineMs * 2);
  char ack[4] = {};
  if (!readable_before(fd.get(), deadline)) return false;
  // The first byte of "ok\n" is enough. A primary that drops the message closes the connection
  // without a reply, so recv returns 0 and the handover counts as failed.
  return ::recv(fd.get(), ack, sizeof ack, MSG_DONTWAIT) > 0 && ack[0] == 'o';
}

void serve_connection(UniqueFd connection, const std::function<void(Handover)>& on_handover) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
    return;  // only the same user may hand over
  }
  // The whole message within one short deadline: a silent or slow peer is
  // dropped without holding up anyone else.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandoverDeadlineMs);
  std::string message;
  char buffer[4096];
  // The size is tested before each read, so the message can pass the limit by up to one buffer;
  // the check after the loop refuses it then.
  while (message.size() <= kMaxHandoverBytes) {
    if (!readable_before(connection.get(), deadline)) return;
    const ssize_t got = ::recv(connection.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // End of stream also ends the message, so the newline is not required; a message cut short
    // fails in the parser.
    if (got <= 0) break;
    message.append(buffer, static_cast<std::size_t>(got));
    if (message.back() == '\n') break;
  }
  if (message.size() > kMaxHandoverBytes) return;
  // Parsed before replying, so a malformed message gets no acknowledgement.
  auto handover = parse_handover(message);
  if (!handover) return;
  timeval timeout{1, 0};
  ::setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  // Acknowledged before the callback runs, so a slow callback does not use up the sender's wait.
  send_all(connection.get(), "ok\n");
  on_handover(std::move(*handover));
}

}  // namespace

std::optional<Handover> parse_handover(std::string_view message) {
  if (message.size() > kMaxHandoverBytes) return std::nullopt;
  // With exceptions off, bad JSON comes back as a discarded value. The sender's trailing newline
  // is plain whitespace here.
  auto json = nlohmann::json::parse(message, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto args = json.find("args");
  auto cwd = json.find("cwd");
  if (args == json.end() || !args->is_array() || cwd == json.end() || !cwd->is_string()) return std::nullopt;
  Handover handover;
  for (const auto& arg : *args) {
    // One bad element refuses the whole message: ["a", 1] yields nothing, not a shortened list.
    if (!arg.is_string()) return std::nullopt;
    handover.args.push_back(arg.get<std::string>());
  }
  handover.cwd = cwd->get<std::string>();
  if (auto token = json.find("activationToken"); token != json.end()) {
    if (!token->is_string()) return std::nullopt;
    handover.activation_token = token->get<std::string>();
  }
  return handover;
}

std::string encode_handover(const Handover& handover) {
  // Arguments need not be valid UTF-8; such bytes are replaced rather than refused.
  nlohmann::json message{{"args", handover.args}, {"cwd", handover.cwd}};
  if (!handover.activation_token.empty()) message["activationToken"] = handover.activation_token;
  // Without indentation the dump is a single line, and newlines inside strings are escaped, so a
  // raw newline can mark the end of the message.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string activation_token_from_environment() {
  // Wayland compositors hand out the first, X11 launchers the second.
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* token = std::getenv(name);
    if (token != nullptr && token[0] != '\0') return token;
  }
  return {};
}

std::string fallback_runtime_folder(const std::string& identifier) {
  return folders::join_folder(folders::join_folder(folders::xdg_base_folder("XDG_CACHE_HOME", ".cache"), identifier),
                              "instance");
}

Result<std::string> runtime_folder(const std::string& identifier) {
  // Launches must arrive at the same folder to meet: with different folders, each would lock its
  // own file and become primary.
  if (auto runtime = folders::runtime_folder_if_private(); !runtime.empty()) return runtime;
  auto fallback = ensure_private_folder(fallback_runtime_folder(identifier));
  if (!fallback) return make_error("no private folder for the instance lock: " + fallback.message());
  return fallback;
}

Result<InstanceLock::Acquired> InstanceLock::acquire(const std::string& identifier, const Handover& handover,
                                                     std::function<void(Handover)> on_handover) {
  auto folder = runtime_folder(identifier);
  if (!folder) return folder.error();
  const std::string lock_path = *folder + "/" + identifier + ".lock";
  const std::string socket_path = *folder + "/" + identifier + ".sock";

  // The lock belongs to the open file description, so O_CLOEXEC keeps a program started from here
  // from holding it after this process has gone.
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return make_error(errno_text("cannot open " + lock_path));

  const std::string message = encode_handover(handover) + "\n";
  // A primary that is still starting has the lock but no socket yet; a dead
  // one has released the lock with its last breath.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLaterLaunchPatienceMs);
  while (true) {
    // Tried again on each round, so a waiting launch becomes the primary itself if the holder
    // exits.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) return make_error(errno_text("cannot lock " + lock_path));
    // Checked only once the lock is found taken, since a primary has nothing to send.
    if (message.size() > kMaxHandoverBytes) {
      return Acquired{Role::Unanswered, "the arguments are too large to hand over to the running instance (" +
                                            std::to_string(message.size()) + " bytes, at most " +
                                            std::to_string(kMaxHandoverBytes) + ")"};
    }
    if (hand_over(socket_path, message)) return Acquired{Role::Secondary, {}};
    if (std::chrono::steady_clock::now() > deadline) {
      return Acquired{Role::Unanswered, "another instance holds " + lock_path + " but does not answer"};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  ::unlink(socket_path.c_str());  // left by a primary that was killed
  // Only the lock holder gets this far, so the unlink above cannot take a running primary's
  // socket; bind would fail on a leftover file.
  auto address = socket_address(socket_path);
  if (!address) return address.error();
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return make_error(errno_text("cannot create the instance socket"));
  // bind creates the socket file under the umask, so this mask leaves group and others no access.
  const mode_t old_mask = ::umask(077);
  const int bound = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un));
  ::umask(old_mask);
  if (bound != 0) return make_error(errno_text("cannot bind " + socket_path));
  if (::listen(listener.get(), 64) != 0) return make_error(errno_text("cannot listen on " + socket_path));

  // The lock and the listener live as long as the process.
  (void)lock.release();
  auto serving = std::make_shared<std::atomic<int>>(0);
  std::thread([fd = listener.release(), on_handover = std::move(on_handover), serving] {
    while (true) {
      UniqueFd connection(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // A lasting failure, such as running out of descriptors, would otherwise make this loop
        // spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      // Each connection on its own, so one that says nothing holds up no other;
      // past the limit a connection is closed at once and its launch retries.
      if (serving->load() >= kMaxHandoverConnections) continue;
      // Counted before the thread starts, and only by this loop, so the limit test above cannot be
      // overrun.
      ++*serving;
      // The callback is borrowed from the accept thread's closure, which lasts because the loop
      // has no exit. It may run on several threads at once.
      std::thread([connection = std::move(connection), &on_handover, serving]() mutable {
        serve_connection(std::move(connection), on_handover);
        --*serving;
      }).detach();
    }
  }).detach();
  return Acquired{Role::Primary, {}};
}

}  // namespace webshell::desktop
