// Showing a file in its folder, and the opener's answers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "service_fixture.hpp"

namespace {

using servicetest::PrivateHome;
using servicetest::ServiceApp;
namespace fs = std::filesystem;

TEST(Reveal, OpensTheFolderOfAFileInsideTheScope) {
  PrivateHome home;
  ServiceApp app;
  fs::create_directories(home.downloads() / "with space");
  servicetest::write_file(home.downloads() / "with space/report.pdf", "%PDF");
  const auto answer =
      app.call("opener|reveal_item_in_dir", {{"path", (home.downloads() / "with space/report.pdf").string()}});
  EXPECT_EQ(answer->ok, std::optional<bool>(true)) << servicetest::describe(*answer);
  EXPECT_EQ(app.recorded().launched, std::vector<std::string>{"file://" + home.downloads().string() + "/with%20space"});
}

struct RevealCase {
  std::string name;
  std::string path;
  std::string error;
};

void PrintTo(const RevealCase& c, std::ostream* out) { *out << c.name; }

class RevealRefused : public testing::TestWithParam<RevealCase> {};

TEST_P(RevealRefused, OpensNothing) {
  PrivateHome home;
  ServiceApp app;
  servicetest::write_file(home.outside() / "x.txt", "");
  fs::create_directories(home.webview_data());
  servicetest::write_file(home.webview_data() / "Cookies", "");
  const auto answer = app.call("opener|reveal_item_in_dir", {{"path", home.expand(GetParam().path)}});
  EXPECT_EQ(answer->ok, std::optional<bool>(false));
  EXPECT_NE(answer->payload.find(GetParam().error), std::string::npos) << answer->payload;
  EXPECT_TRUE(app.recorded().launched.empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, RevealRefused,
                         testing::Values(RevealCase{"Outside", "{OUTSIDE}/x.txt", "not allowed"},
                                         RevealCase{"WebViewData", "{APPLOCALDATA}/EBWebView/Cookies", "not allowed"},
                                         RevealCase{"Missing", "{DOWNLOAD}/gone.txt", "cannot show"},
                                         RevealCase{"Relative", "gone.txt", "must be absolute"}),
                         servicetest::CaseName());

TEST(Opener, ReportsTheDesktopsFailure) {
  PrivateHome home;
  ServiceApp app;
  webshell::OpenerService failing([](const std::string&) { return webshell::make_error("no handler for https"); });
  auto answer = std::make_shared<fake::Answer>();
  failing.invoke(app.app(), "open_url", fake::call("opener|open_url", {{"url", "https://example.com"}}, answer));
  EXPECT_EQ(servicetest::describe(*answer), "rejected with no handler for https");
  const auto no_text = app.call("opener|open_url", {{"url", 5}});
  EXPECT_NE(no_text->payload.find("invalid args `url`"), std::string::npos) << no_text->payload;
}

}  // namespace

namespace {

TEST(Opener, AnAddressWithANulIsRefusedNotCut) {
  PrivateHome home;
  ServiceApp app;
  for (const std::string& url :
       {std::string("https://example.com/\0file:///etc/passwd", 39), std::string("mailto:a@example.com\0", 21)}) {
    const auto answer = app.call("opener|open_url", {{"url", url}});
    EXPECT_EQ(answer->ok, std::optional<bool>(false));
    EXPECT_NE(answer->payload.find("NUL"), std::string::npos) << answer->payload;
  }
  EXPECT_TRUE(app.recorded().launched.empty());
}

TEST(Opener, OpensAFewAddressesASecondAndRefusesTheRestClearly) {
  PrivateHome home;
  ServiceApp app;
  std::size_t opened = 0;
  for (int i = 0; i < 20; ++i) {
    const auto answer = app.call("opener|open_url", {{"url", "https://example.com/" + std::to_string(i)}});
    if (answer->ok == std::optional<bool>(true)) {
      ++opened;
    } else {
      EXPECT_NE(answer->payload.find("too many addresses opened at once"), std::string::npos) << answer->payload;
    }
  }
  EXPECT_EQ(opened, webshell::OpenerService::kMaxOpensPerSecond);
  EXPECT_EQ(app.recorded().launched.size(), webshell::OpenerService::kMaxOpensPerSecond);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(app.call("opener|open_url", {{"url", "https://example.com/later"}})->ok, std::optional<bool>(true))
      << "the limit is per second, not for good";
}

}  // namespace
