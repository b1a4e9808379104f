// The shell's entry: assembles the application, builds the manifest on a
// thread with a large stack, and hands the main thread to the event loop.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "webshell/core/app.hpp"
#include "webshell/core/assets.hpp"
#include "webshell/core/backend.hpp"
#include "webshell/linux/instance_socket.hpp"

namespace quorvelle {

inline constexpr std::size_t kManifestStackBytes = 8U * 1024U * 1024U;
inline constexpr const char* kBuildFailedText = "error while building the Quorvelle application: ";

// What start-up needs from the system; tests replace each part.
struct Platform {
  std::vector<std::string> args;
  std::string cwd;
  std::function<webshell::Result<void>(std::size_t stack, std::function<void()> job)> run_on_thread;
  std::function<webshell::Result<std::shared_ptr<webshell::Backend>>(const webshell::Manifest&)> make_backend;
  std::function<webshell::AssetSet()> assets;
  std::function<webshell::Result<webshell::Manifest>(const webshell::AssetSet&)> build_manifest;
  // Registers the services in order; the real single-instance and link
  // services unless a test supplies its own.
  std::function<void(webshell::AppBuilder&)> register_services;
  // How the real single-instance service takes the instance lock; unset: itself.
  std::function<webshell::Result<webshell::desktop::InstanceLock::Acquired>(
      const std::string&, const webshell::desktop::Handover&, std::function<void(webshell::desktop::Handover)>)>
      acquire_instance;
  std::function<void(const std::string&)> write_error;
  std::function<void()> abort;    // does not return
  std::function<void(int)> exit;  // does not return
  // Observes the builder just before the build (tests read its order).
  std::function<void(const webshell::AppBuilder&)> before_build;
};

// The real system's parts.
Platform system_platform();

// Registers the shell's services and states in their fixed order.
void register_shell(webshell::AppBuilder& builder, const Platform& platform);

// Runs the program to its end.
[[noreturn]] void run();
void run_with(Platform platform);

}  // namespace quorvelle
