// Start with the system: the XDG autostart entry in the private config folder.
#include <gtest/gtest.h>

#include "service_fixture.hpp"
#include "webshell/linux/xdg_entries.hpp"

namespace {

using servicetest::value_of;
namespace fs = std::filesystem;

TEST(Autostart, EnablesAnEntryThatStartsHiddenAndDisablesIt) {
  servicetest::PrivateHome home;
  servicetest::ServiceApp app;
  const fs::path entry = home.config_home() / "autostart/com.dulvex.quorvelle.desktop";

  EXPECT_EQ(value_of(*app.call("autostart|is_enabled")), false);
  ASSERT_EQ(app.call("autostart|enable")->ok, std::optional<bool>(true));
  EXPECT_EQ(value_of(*app.call("autostart|is_enabled")), true);
  const std::string text = servicetest::read_file(entry);
  const std::string exec =
      "Exec=" + webshell::desktop::exec_line(webshell::desktop::current_executable(), {"--hidden"});
  EXPECT_NE(text.find(exec + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Name=Quorvelle\n"), std::string::npos) << text;

  ASSERT_EQ(app.call("autostart|disable")->ok, std::optional<bool>(true));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(value_of(*app.call("autostart|is_enabled")), false);
  EXPECT_EQ(app.call("autostart|disable")->ok, std::optional<bool>(true)) << "disabling twice is no error";
}

TEST(Autostart, ReportsAnEntryThatCannotBeWritten) {
  servicetest::PrivateHome home;
  servicetest::ServiceApp app;
  servicetest::write_file(home.config_home() / "autostart", "a file where the folder should be");
  const auto answer = app.call("autostart|enable");
  EXPECT_EQ(answer->ok, std::optional<bool>(false)) << servicetest::describe(*answer);
  EXPECT_EQ(value_of(*app.call("autostart|is_enabled")), false);
}

}  // namespace
