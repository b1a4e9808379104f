// Notification permission and the notification operations of this platform.
#include <gtest/gtest.h>

#include "service_fixture.hpp"

namespace {

using nlohmann::json;

struct NotificationCase {
  std::string name;
  std::string operation;
  std::optional<json> answer;  // none: refused
};

void PrintTo(const NotificationCase& c, std::ostream* out) { *out << c.name; }

class Notifications : public testing::TestWithParam<NotificationCase> {};

TEST_P(Notifications, AnswerOrRefuseClearly) {
  servicetest::PrivateHome home;
  servicetest::ServiceApp app;
  const auto& c = GetParam();
  const auto answer = app.call("notification|" + c.operation, {{"title", "t"}, {"body", "b"}});
  if (c.answer) {
    EXPECT_EQ(servicetest::value_of(*answer), *c.answer);
  } else {
    EXPECT_EQ(answer->ok, std::optional<bool>(false));
    EXPECT_NE(answer->payload.find("not available on this platform"), std::string::npos) << answer->payload;
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, Notifications,
                         testing::Values(NotificationCase{"IsPermissionGranted", "is_permission_granted", json(true)},
                                         NotificationCase{"RequestPermission", "request_permission", json("granted")},
                                         NotificationCase{"PermissionState", "permission_state", json("granted")},
                                         NotificationCase{"CheckPermissions", "check_permissions", json("granted")},
                                         NotificationCase{"Active", "get_active", json::array()},
                                         NotificationCase{"Pending", "get_pending", json::array()},
                                         NotificationCase{"Channels", "list_channels", json::array()},
                                         NotificationCase{"Cancel", "cancel", json(nullptr)},
                                         NotificationCase{"RemoveActive", "remove_active", json(nullptr)},
                                         NotificationCase{"Notify", "notify", std::nullopt},
                                         NotificationCase{"Show", "show", std::nullopt},
                                         NotificationCase{"Batch", "batch", std::nullopt},
                                         NotificationCase{"CreateChannel", "create_channel", std::nullopt},
                                         NotificationCase{"RegisterListener", "register_listener", std::nullopt}),
                         servicetest::CaseName());

}  // namespace
