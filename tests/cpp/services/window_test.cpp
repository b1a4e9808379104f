// The window operations the page's frame uses, and the restart.
#include <gtest/gtest.h>

#include "service_fixture.hpp"

namespace {

using servicetest::value_of;

TEST(Window, TheFramesOperationsReachTheCallingWindow) {
  servicetest::PrivateHome home;
  servicetest::ServiceApp app;
  EXPECT_EQ(value_of(*app.call("window|start_dragging")), nullptr);
  EXPECT_EQ(value_of(*app.call("window|toggle_maximize")), nullptr);
  EXPECT_EQ(value_of(*app.call("window|is_fullscreen")), false);
  EXPECT_EQ(app.backend().log->snapshot(), (std::vector<std::string>{"main:start_dragging", "main:toggle_maximize"}));
  EXPECT_EQ(app.call("window|close")->ok, std::optional<bool>(false)) << "closing is not granted";
}

TEST(Window, FailuresOfTheWindowReachThePage) {
  servicetest::PrivateHome home;
  servicetest::ServiceApp app;
  app.backend().created.front()->fail_requests("the window is gone");
  EXPECT_EQ(servicetest::describe(*app.call("window|start_dragging")), "rejected with the window is gone");
}

TEST(Process, ARestartThatFailsIsReported) {
  servicetest::PrivateHome home;
  servicetest::ServiceApp app;
  app.recorded().restart_failure = "restart failed: Permission denied";
  EXPECT_EQ(servicetest::describe(*app.call("process|restart")), "rejected with restart failed: Permission denied");
  EXPECT_EQ(app.recorded().restarts, 1);
}

}  // namespace
