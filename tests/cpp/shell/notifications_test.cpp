#include "notifications/notifications.hpp"

#include <gtest/gtest.h>

#include "shell_fixture.hpp"
#include "webshell/linux/toast.hpp"

namespace {

namespace n = quorvelle::notifications;

std::string cyrillic(std::size_t letters) {
  std::string text;
  for (std::size_t i = 0; i < letters; ++i) text += "ж";
  return text;
}

struct PathCase {
  const char* name;
  std::string path;
  bool accepted;
};

class AcceptedPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(AcceptedPath, FollowsTheRules) { EXPECT_EQ(n::accepted_path(GetParam().path), GetParam().accepted); }

INSTANTIATE_TEST_SUITE_P(
    Paths, AcceptedPath,
    ::testing::Values(PathCase{"MailRoot", "/mail/", true}, PathCase{"Message", "/mail/inbox/42?user=u1", true},
                      PathCase{"TooShort", "/mail", false}, PathCase{"Capital", "/Mail/x", false},
                      PathCase{"NoSlash", "mail/x", false}, PathCase{"DoubleSlash", "//mail/x", false},
                      PathCase{"LineFeed", "/mail/in\nbox", false}, PathCase{"CarriageReturn", "/mail/x\r", false},
                      PathCase{"Nul", std::string("/mail/x\0y", 9), false}, PathCase{"Tab", "/mail/in\tbox", true},
                      PathCase{"OtherControl", "/mail/\x01x", true},
                      PathCase{"Exactly2048", "/mail/" + std::string(2042, 'a'), true},
                      PathCase{"Bytes2049", "/mail/" + std::string(2043, 'a'), false},
                      PathCase{"CyrillicOverByteLimit", "/mail/" + cyrillic(1030), false},
                      PathCase{"CyrillicWithin", "/mail/" + cyrillic(1021), true}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ApplicationLink, DropsLeadingSlashesAndKeepsTheQuery) {
  EXPECT_EQ(n::application_link("/mail/"), "quorvelle://mail/");
  EXPECT_EQ(n::application_link("/mail/inbox/42"), "quorvelle://mail/inbox/42");
  EXPECT_EQ(n::application_link("/mail/inbox/42?user=7&x=1"), "quorvelle://mail/inbox/42?user=7&x=1");
  EXPECT_EQ(n::application_link("///mail/a"), "quorvelle://mail/a");
}

TEST(EscapeXml, FiveCharactersAmpersandFirstNothingElse) {
  EXPECT_EQ(n::escape_xml("a & b"), "a &amp; b");
  EXPECT_EQ(n::escape_xml("&lt;"), "&amp;lt;");
  EXPECT_EQ(n::escape_xml("<b>\"q\" 'a'</b>"), "&lt;b&gt;&quot;q&quot; &apos;a&apos;&lt;/b&gt;");
  EXPECT_EQ(n::escape_xml("tab\there ж \x01"), "tab\there ж \x01");
  EXPECT_EQ(n::escape_xml(""), "");
}

TEST(ToastXml, IsTheSevenPiecesWithNothingBetween) {
  EXPECT_EQ(n::toast_xml("quorvelle://mail/inbox/42?user=7&x=1", "<b>Bob</b> & co", "It's \"here\""),
            "<toast activationType=\"protocol\" launch=\"quorvelle://mail/inbox/42?user=7&amp;x=1\"><visual>"
            "<binding template=\"ToastGeneric\"><text>&lt;b&gt;Bob&lt;/b&gt; &amp; co</text>"
            "<text>It&apos;s &quot;here&quot;</text></binding></visual></toast>");
}

TEST(ToastDocument, ReadsBackWhatWasTypedFromTheDocument) {
  const std::string xml = n::toast_xml("quorvelle://mail/inbox/42?user=7&x=1", "<b>Bob</b> & co", "It's \"here\"");
  auto document = webshell::desktop::XmlDocument::load(xml);
  ASSERT_TRUE(document.ok()) << document.message();
  EXPECT_EQ(document->launch, "quorvelle://mail/inbox/42?user=7&x=1");
  EXPECT_EQ(document->title, "<b>Bob</b> & co");
  EXPECT_EQ(document->body, "It's \"here\"");
}

TEST(ToastDocument, ATabInTheLinkComesBackAsATab) {
  const std::string link = "quorvelle://mail/in\tbox/42?q=a\tb";
  const std::string xml = n::toast_xml(link, "t", "b");
  EXPECT_NE(xml.find("launch=\"quorvelle://mail/in&#9;box/42?q=a&#9;b\""), std::string::npos) << xml;
  auto document = webshell::desktop::XmlDocument::load(xml);
  ASSERT_TRUE(document.ok()) << document.message();
  EXPECT_EQ(document->launch, link);
}

TEST(ToastDocument, AForbiddenCharacterFailsToLoadAndIsNotStripped) {
  for (const char* field : {"title", "body"}) {
    const std::string bad = "Bob\x01";
    const std::string xml = std::string(field) == "title" ? n::toast_xml("quorvelle://mail/x", bad, "b")
                                                          : n::toast_xml("quorvelle://mail/x", "t", bad);
    auto document = webshell::desktop::XmlDocument::load(xml);
    ASSERT_FALSE(document.ok()) << field;
    EXPECT_TRUE(document.message().starts_with("The XML document could not be loaded: ")) << document.message();
    EXPECT_NE(document.message().find("code 9"), std::string::npos) << document.message();
  }
}

TEST(SendLinkNotification, RefusesABadPathBeforeAnyToast) {
  auto shell = shelltest::make_shell();
  std::optional<webshell::Result<void>> outcome;
  n::send_link_notification(*shell->app, "t", "b", "/inbox/1",
                            [&outcome](webshell::Result<void> result) { outcome = std::move(result); });
  // Refused at once, on the calling thread: nothing reached the toast layer.
  ASSERT_TRUE(outcome.has_value());
  ASSERT_FALSE(outcome->ok());
  EXPECT_EQ(outcome->message(), "Invalid notification link");
}

TEST(RequestAppleNotifications, IsFalseHere) { EXPECT_FALSE(n::request_apple_notifications()); }

}  // namespace
