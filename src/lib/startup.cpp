#include "lib/startup.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "build_manifest.hpp"
#include "lib/commands.hpp"
#include "lib/desktop_prefs.hpp"
#include "lib/handlers.hpp"
#include "notifications/pending_link.hpp"
#include "webshell/core/thread.hpp"
#include "webshell/gtk/lazy_backend.hpp"
#include "webshell/services/base_folders.hpp"
#include "webshell/services/deep_link.hpp"
#include "webshell/services/platform_services.hpp"
#include "webshell/services/single_instance.hpp"

namespace webshell::generated {
webshell::AssetSet embedded_assets();
}

namespace quorvelle {

namespace {

void fatal(const Platform& platform, const std::string& text) {
  platform.write_error(text);
  platform.abort();
}

}  // namespace

void register_shell(webshell::AppBuilder& builder, const Platform& platform) {
  if (platform.register_services) {
    platform.register_services(builder);
  } else {
    builder.service(std::make_unique<webshell::SingleInstanceService>(
        &on_second_instance, platform.args, platform.cwd,
        platform.acquire_instance
            ? platform.acquire_instance
            : webshell::SingleInstanceService::Acquire(&webshell::desktop::InstanceLock::acquire)));
    builder.service(std::make_unique<webshell::DeepLinkService>(platform.args));
    builder.service(std::make_unique<webshell::OpenerService>());
    builder.service(std::make_unique<webshell::DialogService>());
    builder.service(std::make_unique<webshell::FsService>());
    builder.service(std::make_unique<webshell::ProcessService>());
  }
  builder.manage(DesktopPrefs{}, "DesktopPrefs");
  builder.manage(notifications::PendingLink{}, "PendingLink");
  builder.command_handler(&command_dispatcher);
  builder.service(std::make_unique<webshell::NotificationService>());
  builder.service(std::make_unique<webshell::UpdaterService>());
  builder.service(std::make_unique<webshell::AutostartService>(std::vector<std::string>{"--hidden"}));
  builder.setup(&setup_desktop_shell);
  builder.on_window_event(&close_to_tray_handler);
}

void run_with(Platform platform) {
  webshell::AppBuilder builder;
  register_shell(builder, platform);

  std::optional<webshell::Result<webshell::Manifest>> built;
  auto assets = platform.assets();
  auto started = platform.run_on_thread(kManifestStackBytes, [&] { built = platform.build_manifest(assets); });
  if (!started) return fatal(platform, "unable to create thread with 8MiB stack: " + started.message());
  if (!built || !*built) return fatal(platform, built ? built->message() : "the manifest job did not finish");

  auto backend = platform.make_backend(built->value());
  if (!backend) return fatal(platform, kBuildFailedText + backend.message());
  if (platform.before_build) platform.before_build(builder);
  auto app = std::move(builder).build(std::move(*built).value(), std::move(backend).value());
  if (!app) return fatal(platform, kBuildFailedText + app.message());

  const int code = app.value()->run([&](const std::string& text) { fatal(platform, text); });
  platform.exit(code);
}

Platform system_platform() {
  Platform platform;
  platform.args = process_arguments();
  std::error_code error;
  platform.cwd = std::filesystem::current_path(error).string();
  platform.run_on_thread = &webshell::run_on_thread_with_stack;
  platform.assets = &webshell::generated::embedded_assets;
  platform.build_manifest = &build_manifest;
  platform.make_backend = [](const webshell::Manifest& manifest) {
    webshell::gtk::BackendOptions options;
    options.identifier = manifest.identifier;
    // The web view keeps its data in the folders the grant denies to the page,
    // found by the same resolver as the page's file scope.
    const auto folders = webshell::webview_folders(webshell::base_folders_from_environment(manifest.identifier));
    options.data_dir = folders.data;
    options.cache_dir = folders.cache;
    return webshell::Result<std::shared_ptr<webshell::Backend>>(webshell::gtk::make_lazy_backend(options));
  };
  platform.write_error = [](const std::string& text) {
    std::fputs((text + "\n").c_str(), stderr);
    std::fflush(stderr);
  };
  platform.abort = [] { std::abort(); };
  platform.exit = [](int code) { std::exit(code); };
  return platform;
}

void run() {
  run_with(system_platform());
  std::exit(0);
}

}  // namespace quorvelle
