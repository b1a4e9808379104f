#include "lib/commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lib/desktop_prefs.hpp"
#include "shell_fixture.hpp"

namespace {

using nlohmann::json;

bool wait_answered(const std::shared_ptr<fake::Answer>& answer) {
  for (int i = 0; i < 3000; ++i) {  // 30 s at most: a ceiling for a busy machine
    {
      std::lock_guard lock(answer->mutex);
      if (answer->ok.has_value()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct CommandCase {
  const char* name;
  const char* command;
  json args;
  bool ok;
  std::string payload;  // answer JSON, or the rejection text
  bool removes_overlay = false;
};

class Commands : public ::testing::TestWithParam<CommandCase> {};

const std::string kBadCount = "invalid args `count` for command `set_badge`: ";

TEST_P(Commands, AnswerOrRejectExactly) {
  auto shell = shelltest::make_shell();
  shelltest::start(*shell);
  shell->backend->log->clear();
  const auto& c = GetParam();
  auto answer = shelltest::dispatch(*shell, c.command, c.args);
  ASSERT_TRUE(wait_answered(answer)) << "no answer";
  EXPECT_EQ(answer->ok, c.ok);
  EXPECT_EQ(answer->payload, c.payload);
  const auto log = shell->backend->log->snapshot();
  const bool removed = std::find(log.begin(), log.end(), "main:remove_overlay_icon") != log.end();
  EXPECT_EQ(removed, c.removes_overlay);
}

INSTANTIATE_TEST_SUITE_P(
    Bridge, Commands,
    ::testing::Values(
        CommandCase{"BadgeZero", "set_badge", {{"count", 0}}, true, "null", true},
        CommandCase{"BadgeOne", "set_badge", {{"count", 1}}, true, "null", true},
        CommandCase{"BadgeMax", "set_badge", {{"count", 4294967295U}}, true, "null", true},
        CommandCase{"BadgeExtraKeysIgnored", "set_badge", {{"count", 3}, {"other", "x"}}, true, "null", true},
        CommandCase{"BadgeNegative",
                    "set_badge",
                    {{"count", -1}},
                    false,
                    kBadCount + "[json.exception.out_of_range.406] number -1 does not fit an unsigned 32-bit integer"},
        CommandCase{
            "BadgeTooLarge",
            "set_badge",
            {{"count", 4294967296ULL}},
            false,
            kBadCount + "[json.exception.out_of_range.406] number 4294967296 does not fit an unsigned 32-bit integer"},
        CommandCase{"BadgeFraction",
                    "set_badge",
                    {{"count", 2.5}},
                    false,
                    kBadCount + "[json.exception.type_error.302] type must be an integer, but is number 2.5"},
        CommandCase{"BadgeString",
                    "set_badge",
                    {{"count", "3"}},
                    false,
                    kBadCount + "[json.exception.type_error.302] type must be number, but is string"},
        CommandCase{"BadgeNull",
                    "set_badge",
                    {{"count", nullptr}},
                    false,
                    kBadCount + "[json.exception.type_error.302] type must be number, but is null"},
        CommandCase{"BadgeBoolean",
                    "set_badge",
                    {{"count", true}},
                    false,
                    kBadCount + "[json.exception.type_error.302] type must be number, but is boolean"},
        CommandCase{"BadgeMissing", "set_badge", json::object(), false,
                    kBadCount + "command set_badge missing required key count"},
        CommandCase{"Show", "show_main_window", json::object(), true, "null"},
        CommandCase{"PrefsString",
                    "set_desktop_prefs",
                    {{"closeToTray", "false"}},
                    false,
                    "invalid args `closeToTray` for command `set_desktop_prefs`: "
                    "[json.exception.type_error.302] type must be boolean, but is string"},
        CommandCase{"PrefsMissing",
                    "set_desktop_prefs",
                    {{"close_to_tray", false}},
                    false,
                    "invalid args `closeToTray` for command `set_desktop_prefs`: "
                    "command set_desktop_prefs missing required key closeToTray"},
        CommandCase{"TakeLink", "take_notification_link", json::object(), true, "null"},
        CommandCase{"AppleAnyArgs", "request_apple_notifications", {{"anything", 1}}, true, "false"},
        CommandCase{"NameInCapitals", "SHOW_MAIN_WINDOW", json::object(), false, "Command SHOW_MAIN_WINDOW not found"},
        CommandCase{"Unknown", "open_everything", json::object(), false, "Command open_everything not found"},
        CommandCase{"NotifyWithoutTitle",
                    "send_link_notification",
                    {{"body", "b"}, {"url", 5}},
                    false,
                    "invalid args `title` for command `send_link_notification`: "
                    "command send_link_notification missing required key title"},
        CommandCase{"NotifyNullBody",
                    "send_link_notification",
                    {{"title", "t"}, {"body", nullptr}, {"url", "/mail/x"}},
                    false,
                    "invalid args `body` for command `send_link_notification`: "
                    "[json.exception.type_error.302] type must be string, but is null"},
        CommandCase{"NotifyBadPath",
                    "send_link_notification",
                    {{"title", "t"}, {"body", "b"}, {"url", "/inbox/1"}},
                    false,
                    "Invalid notification link"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(Commands, ShowBringsTheWindowForwardInOrder) {
  auto shell = shelltest::make_shell();
  shelltest::start(*shell);
  shell->backend->log->clear();
  shelltest::dispatch(*shell, "show_main_window", json::object());
  EXPECT_EQ(shell->backend->log->snapshot(),
            (std::vector<std::string>{"main:show", "main:unminimize", "main:set_focus"}));
}

TEST(Commands, FailingWindowRequestsAreIgnoredAndEachIsStillTried) {
  auto shell = shelltest::make_shell();
  shelltest::start(*shell);
  shell->backend->created.front()->fail_requests("the window manager said no");
  shell->backend->log->clear();
  auto answer = shelltest::dispatch(*shell, "show_main_window", json::object());
  EXPECT_EQ(answer->ok, true);
  EXPECT_EQ(shell->backend->log->snapshot().size(), 3U);
  answer = shelltest::dispatch(*shell, "set_badge", {{"count", 2}});
  EXPECT_EQ(answer->ok, true);
}

TEST(Commands, NoMainWindowStillAnswersNull) {
  auto shell = shelltest::make_shell();  // not started: no window exists
  for (const char* command : {"set_badge", "show_main_window"}) {
    auto answer = shelltest::dispatch(*shell, command, {{"count", 1}});
    EXPECT_EQ(answer->ok, true) << command;
    EXPECT_EQ(answer->payload, "null");
  }
  EXPECT_TRUE(shell->backend->log->snapshot().empty());
}

TEST(Commands, MainWindowNeedsEveryWebViewToCarryItsLabel) {
  auto shell = shelltest::make_shell();
  shell->backend->add_window("main", {"main", "extra"});
  EXPECT_EQ(quorvelle::main_window(*shell->app), nullptr);
  auto other = shelltest::make_shell();
  other->backend->add_window("other", {"main"});
  EXPECT_EQ(quorvelle::main_window(*other->app), nullptr);
  auto good = shelltest::make_shell();
  good->backend->add_window("main", {"main"});
  EXPECT_NE(quorvelle::main_window(*good->app), nullptr);
}

TEST(Commands, DesktopPrefsLastValueWinsAndBadInputChangesNothing) {
  auto shell = shelltest::make_shell();
  auto prefs = shell->app->state<quorvelle::DesktopPrefs>();
  EXPECT_TRUE(prefs->close_to_tray());
  shelltest::dispatch(*shell, "set_desktop_prefs", {{"closeToTray", false}});
  EXPECT_FALSE(prefs->close_to_tray());
  shelltest::dispatch(*shell, "set_desktop_prefs", {{"closeToTray", "true"}});
  EXPECT_FALSE(prefs->close_to_tray());
  shelltest::dispatch(*shell, "set_desktop_prefs", {{"closeToTray", true}});
  EXPECT_TRUE(prefs->close_to_tray());
}

TEST(Commands, TakeNotificationLinkIsNullEveryTime) {
  auto shell = shelltest::make_shell();
  for (int i = 0; i < 2; ++i) {
    auto answer = shelltest::dispatch(*shell, "take_notification_link", json::object());
    EXPECT_EQ(answer->payload, "null");
  }
}

}  // namespace
