#include <gtest/gtest.h>

#include <algorithm>

#include "shell_fixture.hpp"

namespace {

struct Aborted {
  std::string text;
};

// Start-up with every part of the system replaced; `abort` unwinds to the test.
struct StartupRun {
  std::shared_ptr<fake::Backend> backend = std::make_shared<fake::Backend>();
  std::vector<std::string> registrations;
  std::vector<std::string> initialised;
  std::vector<std::string> schemes;
  std::size_t stack = 0;
  std::string error_output;
  std::optional<int> exit_code;
  quorvelle::Platform platform;

  StartupRun() {
    platform.args = {"quorvelle"};
    platform.run_on_thread = [this](std::size_t bytes, std::function<void()> job) {
      stack = bytes;
      job();
      return webshell::success();
    };
    platform.assets = &webshell::generated::embedded_assets;
    platform.build_manifest = &quorvelle::build_manifest;
    platform.make_backend = [this](const webshell::Manifest&) {
      return webshell::Result<std::shared_ptr<webshell::Backend>>(std::shared_ptr<webshell::Backend>(backend));
    };
    platform.register_services = [this](webshell::AppBuilder& builder) {
      for (const char* name : {"single-instance", "deep-link-stand-in", "opener", "dialog", "fs", "process"}) {
        builder.service(std::make_unique<shelltest::NamedService>(name, &initialised));
      }
    };
    platform.write_error = [this](const std::string& text) { error_output += text; };
    platform.abort = [this] { throw Aborted{error_output}; };
    platform.exit = [this](int code) { exit_code = code; };
    platform.before_build = [this](const webshell::AppBuilder& builder) { registrations = builder.registrations(); };
  }

  std::string run_expecting_abort() {
    try {
      quorvelle::run_with(platform);
    } catch (const Aborted& aborted) {
      return aborted.text;
    }
    ADD_FAILURE() << "start-up did not abort";
    return {};
  }
};

TEST(Startup, RegistersEverythingInItsFixedOrder) {
  StartupRun run;
  // The stand-in link service has no registrar, so the setup hook fails after
  // the order has been seen; that failure is its own test below.
  (void)run.run_expecting_abort();
  const std::vector<std::string> expected = {"service:single-instance",
                                             "service:deep-link-stand-in",
                                             "service:opener",
                                             "service:dialog",
                                             "service:fs",
                                             "service:process",
                                             "state:DesktopPrefs",
                                             "state:PendingLink",
                                             "command_handler",
                                             "service:notification",
                                             "service:updater",
                                             "service:autostart",
                                             "setup",
                                             "window_event"};
  EXPECT_EQ(run.registrations, expected);
  EXPECT_EQ(run.initialised,
            (std::vector<std::string>{"single-instance", "deep-link-stand-in", "opener", "dialog", "fs", "process"}));
  EXPECT_EQ(run.stack, 8'388'608U);
}

TEST(Startup, OpensTheWindowThenRunsTheSetupHookAndExitsWithTheLoopsCode) {
  StartupRun run;
  run.platform.register_services = [&run](webshell::AppBuilder& builder) {
    builder.service(std::make_unique<shelltest::NamedService>("single-instance", &run.initialised));
    builder.service(std::make_unique<webshell::DeepLinkService>(
        run.platform.args, [&run](const webshell::App&, const std::string& scheme) {
          run.schemes.push_back(scheme);
          return webshell::success();
        }));
  };
  run.backend->exit_code = 7;
  quorvelle::run_with(run.platform);
  EXPECT_EQ(run.exit_code, 7);
  EXPECT_TRUE(run.error_output.empty()) << run.error_output;
  const auto log = run.backend->log->snapshot();
  ASSERT_GE(log.size(), 3U);
  EXPECT_EQ(log[0], "run");
  EXPECT_EQ(log[1], "create_window:main");
  EXPECT_EQ(log[2], "create_tray:main");
  EXPECT_EQ(run.schemes, (std::vector<std::string>{"quorvelle", "mailto"}));
}

TEST(Startup, ALinkRegistrationThatFailsOnlyWarns) {
  StartupRun run;
  run.platform.register_services = [](webshell::AppBuilder& builder) {
    builder.service(std::make_unique<webshell::DeepLinkService>(
        std::vector<std::string>{"quorvelle"}, [](const webshell::App&, const std::string&) {
          return webshell::Result<void>(webshell::make_error("mimeapps.list is read-only"));
        }));
  };
  testing::internal::CaptureStderr();
  quorvelle::run_with(run.platform);
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.error_output.empty()) << run.error_output;
  EXPECT_EQ(warnings, "warning: link schemes not registered: mimeapps.list is read-only\n");
  const auto log = run.backend->log->snapshot();
  EXPECT_NE(std::find(log.begin(), log.end(), "create_tray:main"), log.end());
}

TEST(Startup, StatesExistForTheFirstCommand) {
  auto shell = shelltest::make_shell();
  shelltest::start(*shell);
  auto answer = shelltest::dispatch(*shell, "take_notification_link", nlohmann::json::object());
  EXPECT_EQ(answer->ok, true);
  EXPECT_EQ(answer->payload, "null");
  answer = shelltest::dispatch(*shell, "set_desktop_prefs", {{"closeToTray", false}});
  EXPECT_EQ(answer->ok, true);
}

struct FatalCase {
  const char* name;
  std::function<void(StartupRun&)> inject;
  std::string expected;
};

class StartupFailure : public ::testing::TestWithParam<FatalCase> {};

TEST_P(StartupFailure, WritesItsTextAndAborts) {
  StartupRun run;
  GetParam().inject(run);
  EXPECT_EQ(run.run_expecting_abort(), GetParam().expected);
  EXPECT_FALSE(run.exit_code.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Fatal, StartupFailure,
    ::testing::Values(
        FatalCase{"NoThread",
                  [](StartupRun& run) {
                    run.platform.run_on_thread = [](std::size_t, std::function<void()>) {
                      return webshell::Result<void>(
                          webshell::make_error("Resource temporarily unavailable (os error 11)"));
                    };
                  },
                  "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)"},
        FatalCase{"ManifestJob",
                  [](StartupRun& run) {
                    run.platform.build_manifest = [](const webshell::AssetSet&) {
                      return webshell::Result<webshell::Manifest>(webshell::make_error("the manifest is broken"));
                    };
                  },
                  "the manifest is broken"},
        FatalCase{"Build",
                  [](StartupRun& run) {
                    run.platform.make_backend = [](const webshell::Manifest&) {
                      return webshell::Result<std::shared_ptr<webshell::Backend>>(webshell::make_error("no display"));
                    };
                  },
                  std::string(quorvelle::kBuildFailedText) + "no display"},
        FatalCase{"Window", [](StartupRun& run) { run.backend->window_failure = "the web view runtime is missing"; },
                  "Failed to setup app: the web view runtime is missing"},
        FatalCase{"Tray",
                  [](StartupRun& run) {
                    run.platform.register_services = [](webshell::AppBuilder& builder) {
                      builder.service(std::make_unique<webshell::DeepLinkService>(
                          std::vector<std::string>{"quorvelle"},
                          [](const webshell::App&, const std::string&) { return webshell::success(); }));
                    };
                    run.backend->tray_failure = "no tray";
                  },
                  "Failed to setup app: error encountered during setup hook: no tray"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
