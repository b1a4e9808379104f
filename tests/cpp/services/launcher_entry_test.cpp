// The launcher entry never makes its caller wait for the session bus.
#include "webshell/linux/launcher_entry.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "webshell/core/unique_fd.hpp"

namespace {

TEST(LauncherEntry, UpdatesReturnAtOnceWhileTheBusNeverAnswers) {
  // A bus that takes the connection and then says nothing, as a hung one does.
  const std::string path = "/tmp/launcher-entry-silent-" + std::to_string(::getpid());
  ::unlink(path.c_str());
  webshell::UniqueFd silent(::socket(AF_UNIX, SOCK_STREAM, 0));
  ASSERT_TRUE(silent);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(silent.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent.get(), 8), 0);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);

  const auto started = std::chrono::steady_clock::now();
  {
    webshell::desktop::LauncherEntry entry("com.example.mail");
    for (int i = 0; i < 20; ++i) entry.update(std::nullopt);
    entry.update(4);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  ::unlink(path.c_str());
}

}  // namespace
