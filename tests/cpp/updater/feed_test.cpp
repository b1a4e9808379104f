/*
 * Tests how the updater builds its request address, which publication dates it accepts and what it
 * makes of a feed's answer. The address and date tests run tables of input and expected output
 * straight through one function. The check tests start a loopback server per case, point a Config
 * at it, call check() and then look at the result and, for answered feeds, at the request the
 * server recorded. Those checks run as version 1.0.0, so the versions in the feed table are to be
 * read against it. FeedCheck keeps three outcomes apart: an error, success without an update, and
 * success with one.
 */
#include "webshell/services/updater/feed.hpp"

#include <gtest/gtest.h>

#include "loopback_server.hpp"
#include "test_support.hpp"
#include "webshell/services/updater/updater.hpp"

namespace {

using updater_test::CannedResponse;
using updater_test::LoopbackServer;
using webshell::updater::Cpu;
using webshell::updater::InstallerKind;
using webshell::updater::Os;

// --- request address ---------------------------------------------------------

struct AddressCase {
  const char* endpoint;
  // Without a value the bundle type has no name to fill in, and the address gets "unknown" in its
  // place.
  std::optional<InstallerKind> kind;
  const char* expected;
};

class RequestAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(RequestAddress, FillsPlaceholders) {
  const auto& c = GetParam();
  // The platform is spelled out instead of taken from the host, so the expected addresses hold
  // wherever the tests run.
  const auto platform = webshell::updater::platform_for(Os::kWindows, Cpu::kX86_64, c.kind);
  EXPECT_EQ(webshell::updater::request_url(c.endpoint, platform, "1.0.0"), c.expected);
}

// Placeholders count both as plain braces and with the braces percent-encoded, even mixed in one
// address, and a repeated one is filled each time: "{{target}}-{{target}}" becomes
// "windows-windows". The last row holds what must pass through unchanged, an unknown name in
// double braces and a known name in single ones.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, RequestAddress,
    testing::Values(AddressCase{"https://h/api/v1/updates/{{target}}/{{arch}}/{{current_version}}",
                                InstallerKind::kNsis, "https://h/api/v1/updates/windows/x86_64/1.0.0"},
                    AddressCase{
                        "https://h/api/v1/updates/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D",
                        InstallerKind::kNsis, "https://h/api/v1/updates/windows/x86_64/1.0.0"},
                    AddressCase{"https://h/u/{{bundle_type}}/%7B%7Bbundle_type%7D%7D", InstallerKind::kNsis,
                                "https://h/u/nsis/nsis"},
                    AddressCase{"https://h/u/{{bundle_type}}", std::nullopt, "https://h/u/unknown"},
                    AddressCase{"https://h/{{target}}-{{target}}?v={{current_version}}&a=%7B%7Barch%7D%7D",
                                std::nullopt, "https://h/windows-windows?v=1.0.0&a=x86_64"},
                    AddressCase{"https://h/{{other}}/{target}", std::nullopt, "https://h/{{other}}/{target}"}));

// The server address ends in a slash and the feed path starts with one, yet the result must have
// just one between them. The placeholders stay in, because request_url() fills them later.
TEST(Endpoint, IsTheFeedPathOnTheServer) {
  EXPECT_EQ(webshell::updater::endpoint_for_server("https://mail.example.org/"),
            "https://mail.example.org/api/v1/updates/{{target}}/{{arch}}/{{current_version}}");
}

// --- RFC 3339 ---------------------------------------------------------------

struct DateCase {
  const char* text;
  bool valid;
};

class PublicationDate : public testing::TestWithParam<DateCase> {};

// The text is added to the failure message since these cases have no names and gtest would
// otherwise identify them by index alone.
TEST_P(PublicationDate, IsStrictRfc3339) {
  EXPECT_EQ(webshell::updater::is_rfc3339_date_time(GetParam().text), GetParam().valid) << GetParam().text;
}

// The valid rows cover the less common forms: lowercase t and z, a fraction, a leap second
// (23:59:60) and February 29 in 2000, a leap year because 400 divides it. The invalid ones sit
// close by: 1900 is no leap year, second 61 and hour 24 are out of range, a fraction needs a digit
// after its point, an offset needs its colon and an hour below 24, and a trailing space is too
// much.
INSTANTIATE_TEST_SUITE_P(
    Dates, PublicationDate,
    testing::Values(DateCase{"2024-02-29T12:00:00Z", true}, DateCase{"2023-11-05T08:30:00.123+02:00", true},
                    DateCase{"1985-04-12t23:20:50.52z", true}, DateCase{"1990-12-31T23:59:60Z", true},
                    DateCase{"2024-06-01T00:00:00-07:30", true}, DateCase{"2000-02-29T00:00:00Z", true},
                    DateCase{"2023-02-29T12:00:00Z", false}, DateCase{"1900-02-29T12:00:00Z", false},
                    DateCase{"2024-04-31T12:00:00Z", false}, DateCase{"2024-13-01T00:00:00Z", false},
                    DateCase{"2024-00-10T00:00:00Z", false}, DateCase{"2024-01-01 12:00:00Z", false},
                    DateCase{"2024-01-01T12:00Z", false}, DateCase{"2024-01-01T12:00:00", false},
                    DateCase{"2024-01-01T24:00:00Z", false}, DateCase{"2024-01-01T12:60:00Z", false},
                    DateCase{"2024-01-01T12:00:61Z", false}, DateCase{"2024-01-01T12:00:00.Z", false},
                    DateCase{"2024-01-01T12:00:00+0200", false}, DateCase{"2024-01-01T12:00:00+24:00", false},
                    DateCase{"2024-1-01T12:00:00Z", false}, DateCase{"2024-01-01T12:00:00Z ", false},
                    DateCase{"2024-01-01", false}, DateCase{"Mon, 01 Jan 2024 12:00:00 GMT", false},
                    DateCase{"", false}));

// --- the check against a feed on the loopback interface ----------------------

struct Expected {
  // Holds the version as the updater reports it, without a leading v: a feed's "v1.0.1" is
  // expected here as "1.0.1".
  std::string version;
  std::string url;
  std::string signature;
  std::optional<std::string> notes;
  std::optional<std::string> date;
};

// One answer of the server and what the check must make of it. The test looks at `error` first, so
// a row that sets it leaves `update` empty.
struct FeedCase {
  const char* name;
  int status;
  std::string body;
  std::optional<Expected> update;  // when neither this nor `error` is set: no update
  const char* error = nullptr;     // a text the error must contain
};

// Members only, without the braces around them, for with_platforms() to wrap. The two entries
// differ in url and signature, so a result shows which key was chosen.
const char* const kEntries =
    R"("windows-x86_64-nsis": {"url": "https://dl/nsis.exe", "signature": "sig-nsis"},
       "windows-x86_64": {"url": "https://dl/plain.exe", "signature": "sig-plain"})";

// Puts a comma straight after `head`, which therefore needs at least one member. A head of
// "version": "1.1.0" gives {"version": "1.1.0", "platforms": {...}}.
std::string with_platforms(const std::string& head, const std::string& entries) {
  return "{" + head + R"(, "platforms": {)" + entries + "}}";
}

// Some rows pin an order of steps. NeitherKeyEvenWhenOlder offers 0.1.0, which alone would mean no
// update, but the missing platform entry is still an error, so the lookup comes before the
// comparison. UrlMissingReportedFirst lacks both url and signature and must name the url. In the
// ranking rows 1.0.0-rc.9 is below 1.0.0, while 1.0.0+2 is above it, although semantic versioning
// itself gives build metadata no rank. OversizedAnswer sends 2 MiB of spaces and must fail on
// size, not as bad JSON.
const FeedCase kFeedCases[] = {
    {"NoContent", 204, "", std::nullopt},
    {"EqualVersion", 200, R"({"version": "1.0.0", "url": "https://dl/a.exe", "signature": "s"})", std::nullopt},
    {"OlderVersion", 200, R"({"version": "0.9.9", "url": "https://dl/a.exe", "signature": "s"})", std::nullopt},
    {"NewerWithLeadingV", 200, R"({"version": "v1.0.1", "url": "https://dl/a.exe", "signature": "s"})",
     Expected{"1.0.1", "https://dl/a.exe", "s", std::nullopt, std::nullopt}},
    {"NameForVersion", 200, R"({"name": "v1.0.1", "url": "https://dl/a.exe", "signature": "s"})",
     Expected{"1.0.1", "https://dl/a.exe", "s", std::nullopt, std::nullopt}},
    {"PreReleaseOfRunningIsOlder", 200, R"({"version": "1.0.0-rc.9", "url": "https://dl/a.exe", "signature": "s"})",
     std::nullopt},
    {"BuildMetadataRanksAbove", 200, R"({"version": "1.0.0+2", "url": "https://dl/a.exe", "signature": "s"})",
     Expected{"1.0.0+2", "https://dl/a.exe", "s", std::nullopt, std::nullopt}},
    {"TopLevelPairWinsOverPlatforms", 200,
     with_platforms(R"("version": "1.1.0", "url": "https://dl/top.exe", "signature": "sig-top")", kEntries),
     Expected{"1.1.0", "https://dl/top.exe", "sig-top", std::nullopt, std::nullopt}},
    {"KeyWithInstallerKindFirst", 200, with_platforms(R"("version": "1.1.0")", kEntries),
     Expected{"1.1.0", "https://dl/nsis.exe", "sig-nsis", std::nullopt, std::nullopt}},
    {"OnlySecondKey", 200,
     with_platforms(R"("version": "1.1.0")",
                    R"("windows-x86_64": {"url": "https://dl/plain.exe", "signature": "sig-plain"})"),
     Expected{"1.1.0", "https://dl/plain.exe", "sig-plain", std::nullopt, std::nullopt}},
    {"NeitherKeyEvenWhenOlder", 200,
     with_platforms(R"("version": "0.1.0")", R"("linux-x86_64": {"url": "https://dl/x", "signature": "s"})"),
     std::nullopt, "tried windows-x86_64-nsis, windows-x86_64"},
    {"NotesAndDate", 200,
     R"({"version": "1.2.0", "notes": "Faster sync", "pub_date": "2024-05-01T10:00:00Z",
         "url": "https://dl/a.exe", "signature": "s"})",
     Expected{"1.2.0", "https://dl/a.exe", "s", "Faster sync", "2024-05-01T10:00:00Z"}},
    {"NullNotesAndDate", 200,
     R"({"version": "1.2.0", "notes": null, "pub_date": null, "url": "https://dl/a.exe", "signature": "s"})",
     Expected{"1.2.0", "https://dl/a.exe", "s", std::nullopt, std::nullopt}},
    {"UnknownFieldsIgnored", 200,
     R"({"version": "1.2.0", "channel": "beta", "url": "https://dl/a.exe", "signature": "s"})",
     Expected{"1.2.0", "https://dl/a.exe", "s", std::nullopt, std::nullopt}},
    {"DateNotRfc3339", 200,
     R"({"version": "1.2.0", "pub_date": "2024-05-01 10:00:00", "url": "https://dl/a.exe", "signature": "s"})",
     std::nullopt, "is not an RFC 3339 date-time"},
    {"ServerError", 500, R"({"version": "1.2.0", "url": "https://dl/a.exe", "signature": "s"})", std::nullopt,
     "status 500"},
    {"NotFound", 404, "", std::nullopt, "status 404"},
    {"NotJson", 200, "<html>maintenance</html>", std::nullopt, "is not JSON"},
    {"NotAnObject", 200, R"(["1.2.0"])", std::nullopt, "not a JSON object"},
    {"NoVersion", 200, R"({"url": "https://dl/a.exe", "signature": "s"})", std::nullopt, "has no version"},
    {"UnreadableVersion", 200, R"({"version": "1.2", "url": "https://dl/a.exe", "signature": "s"})", std::nullopt,
     "is not a semantic version"},
    {"VersionNotString", 200, R"({"version": 2, "url": "https://dl/a.exe", "signature": "s"})", std::nullopt,
     "version field is not a string"},
    {"UrlMissingReportedFirst", 200, R"({"version": "1.2.0"})", std::nullopt, "the url field is not set"},
    {"SignatureMissing", 200, R"({"version": "1.2.0", "url": "https://dl/a.exe"})", std::nullopt,
     "the signature field is not set"},
    {"UrlNotAUrl", 200, R"({"version": "1.2.0", "url": "no address", "signature": "s"})", std::nullopt, "is not a URL"},
    {"PlatformEntryWithoutSignature", 200,
     with_platforms(R"("version": "1.2.0")", R"("windows-x86_64": {"url": "https://dl/plain.exe"})"), std::nullopt,
     "windows-x86_64: the signature field is not set"},
    {"OversizedAnswer", 200, std::string(2u << 20, ' '), std::nullopt, "is larger than"},
};

class FeedCheck : public testing::TestWithParam<FeedCase> {};

TEST_P(FeedCheck, ReadsTheAnswer) {
  const auto& c = GetParam();
  // The handler gives the same answer whatever is asked, so a wrong request would go unnoticed
  // without the assertions on the recorded one below.
  LoopbackServer server([&](const updater_test::RecordedRequest&) { return CannedResponse::text(c.status, c.body); });
  webshell::updater::Config config;
  // The template is put together here because the server's address is known only once it runs.
  config.endpoint = server.url("/api/v1/updates/{{target}}/{{arch}}/{{current_version}}");
  config.current_version = "1.0.0";
  config.platform = webshell::updater::platform_for(Os::kWindows, Cpu::kX86_64, InstallerKind::kNsis);

  const auto result = webshell::updater::check(config);

  const auto requests = server.requests();
  // Stops the test unless there is exactly one request, since the next lines index the first.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // Shows that check() fills the placeholders itself. The installer kind is set but has no
  // placeholder here, so it must not turn up in the path.
  EXPECT_EQ(requests[0].target, "/api/v1/updates/windows/x86_64/1.0.0");
  EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
  // Has to come before the look at `update`: error rows leave that empty too and would otherwise
  // pass for "no update".
  if (c.error) {
    ASSERT_FALSE(result.ok()) << "expected an error containing: " << c.error;
    EXPECT_NE(result.message().find(c.error), std::string::npos) << result.message();
    return;
  }
  ASSERT_TRUE(result.ok()) << result.message();
  // No update is a success holding an empty optional. The version in the message is read only when
  // the expectation fails, which is when there is an update to read it from.
  if (!c.update) {
    EXPECT_FALSE(result->has_value()) << "offered " << (*result)->version;
    return;
  }
  ASSERT_TRUE(result->has_value());
  // The first star opens the result, the second the optional inside it. Both were asserted just
  // above.
  const auto& update = **result;
  EXPECT_EQ(update.version, c.update->version);
  EXPECT_EQ(update.current_version, "1.0.0");
  EXPECT_EQ(update.download_url, c.update->url);
  EXPECT_EQ(update.signature, c.update->signature);
  EXPECT_EQ(update.body, c.update->notes);
  EXPECT_EQ(update.date, c.update->date);
  // Compared as parsed JSON, so spacing and member order do not matter, but fields the updater
  // ignores, such as "channel", must still be there.
  EXPECT_EQ(update.raw_json, nlohmann::json::parse(c.body));
}

INSTANTIATE_TEST_SUITE_P(Answers, FeedCheck, testing::ValuesIn(kFeedCases), updater_test::CaseName{});

// --- transport failures ----------------------------------------------------

std::string closed_port(const LoopbackServer&) {
  // A port that was just free on the loopback interface and now has no listener.
  const LoopbackServer probe([](const updater_test::RecordedRequest&) { return CannedResponse::text(204, ""); });
  // The address is copied into the returned string before `probe` is destroyed, so the caller gets
  // it when the listener is already gone.
  return probe.url("/{{target}}");
}
// Needs no server. The parameter is there to fit the function pointer in TransportCase.
std::string file_scheme(const LoopbackServer&) { return "file:///etc/hostname"; }
std::string redirect_to_ftp(const LoopbackServer& server) { return server.url("/moved"); }

struct TransportCase {
  const char* name;
  // A function and not a string, because the table is built before the test's server exists.
  std::string (*endpoint)(const LoopbackServer&);
  const char* detail;
};

class FeedTransport : public testing::TestWithParam<TransportCase> {};

TEST_P(FeedTransport, FailsTheCheck) {
  const LoopbackServer server([](const updater_test::RecordedRequest&) {
    auto moved = CannedResponse::text(302, "");
    // Nothing has to listen at this address: the check must fail on the scheme of the redirect,
    // before a connection matters.
    moved.headers.emplace_back("Location", "ftp://127.0.0.1:9/package");
    return moved;
  });
  webshell::updater::Config config;
  config.endpoint = GetParam().endpoint(server);
  config.current_version = "1.0.0";
  // Any platform will do, as none of these cases gets as far as reading a feed.
  config.platform = webshell::updater::this_platform(std::nullopt);
  const auto result = webshell::updater::check(config);
  ASSERT_FALSE(result.ok());
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // The next line then asks for the particular cause, so that a case cannot pass by failing for
  // another reason.
  EXPECT_EQ(result.message().rfind("the update check failed: ", 0), 0u) << result.message();
  EXPECT_NE(result.message().find(GetParam().detail), std::string::npos) << result.message();
}

// Only http and https are fetched, also where a redirect points.
INSTANTIATE_TEST_SUITE_P(Failures, FeedTransport,
                         testing::Values(TransportCase{"Unreachable", closed_port, "failed: "},
                                         TransportCase{"FileScheme", file_scheme, "Protocol \"file\""},
                                         TransportCase{"RedirectToFtp", redirect_to_ftp, "Protocol \"ftp\""}),
                         updater_test::CaseName{});

}  // namespace
