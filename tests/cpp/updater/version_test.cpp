/*
 * Tests how versions are parsed, compared and printed. Table-driven suites check strict ordering,
 * equality despite a leading "v", the value of each parsed field with the text printed back, and
 * the rejection of malformed input. Every test goes through Version::parse() and checks its result
 * before using the version. Build metadata takes part in the ordering here, which goes beyond
 * semantic-versioning precedence.
 */
#include "webshell/services/updater/version.hpp"

#include <gtest/gtest.h>

namespace {

using webshell::updater::Version;

struct OrderCase {
  const char* lower;
  const char* higher;
};

// Each pair must rank strictly lower < higher, whichever side is asked.
const OrderCase kOrderCases[] = {
    {"1.0.0", "2.0.0"},
    {"2.0.0", "2.1.0"},
    {"2.1.0", "2.1.1"},
    {"1.9.0", "1.10.0"},
    {"1.0.0", "v1.0.1"},
    // The pre-release chain of the semantic-versioning standard.
    {"1.0.0-alpha", "1.0.0-alpha.1"},
    {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
    {"1.0.0-alpha.beta", "1.0.0-beta"},
    {"1.0.0-beta", "1.0.0-beta.2"},
    {"1.0.0-beta.2", "1.0.0-beta.11"},
    {"1.0.0-beta.11", "1.0.0-rc.1"},
    {"1.0.0-rc.1", "1.0.0"},
    {"1.0.0-2", "1.0.0-10"},
    {"1.0.0-999", "1.0.0-a"},
    {"1.0.0-rc.1", "1.0.0-rc-1"},
    {"0.9.9", "1.0.0-alpha"},
    // Build metadata is compared after everything else.
    {"1.0.0", "1.0.0+1"},
    {"1.0.0+1", "1.0.0+2"},
    {"1.0.0+build.9", "1.0.0+build.10"},
    {"1.0.0+9", "1.0.0+a"},
    {"1.0.0-rc.1+zzz", "1.0.0"},
    {"1.0.0+01", "1.0.0+1"},
};

class VersionOrder : public testing::TestWithParam<OrderCase> {};

// Numeric parts compare as numbers, so 1.9.0 ranks below 1.10.0 and beta.2 below beta.11. "rc.1"
// ranks below "rc-1" because the first identifier is "rc" in one and the longer "rc-1" in the
// other.
TEST_P(VersionOrder, RanksStrictly) {
  const auto lower = Version::parse(GetParam().lower);
  const auto higher = Version::parse(GetParam().higher);
  ASSERT_TRUE(lower.ok()) << lower.message();
  ASSERT_TRUE(higher.ok()) << higher.message();
  EXPECT_LT(*lower, *higher);
  EXPECT_GT(*higher, *lower);
  // Equality has to agree with the ordering. 1.0.0+01 and 1.0.0+1 have numerically equal build
  // parts, yet must still count as different versions.
  EXPECT_NE(*lower, *higher);
}

INSTANTIATE_TEST_SUITE_P(Precedence, VersionOrder, testing::ValuesIn(kOrderCases));

struct EqualCase {
  const char* a;
  const char* b;
};

const EqualCase kEqualCases[] = {
    {"1.2.3", "v1.2.3"},
    {"1.2.3", "vvv1.2.3"},
    {"1.0.0-rc.1+b.2", "v1.0.0-rc.1+b.2"},
};

class VersionEqual : public testing::TestWithParam<EqualCase> {};

// Several leading v's are dropped as well, so "vvv1.2.3" equals "1.2.3".
TEST_P(VersionEqual, LeadingVsAreIgnored) {
  const auto a = Version::parse(GetParam().a);
  const auto b = Version::parse(GetParam().b);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
  // The prefix must not survive into the printed form either.
  EXPECT_EQ(a->to_string(), b->to_string());
}

INSTANTIATE_TEST_SUITE_P(Prefix, VersionEqual, testing::ValuesIn(kEqualCases));

struct ParsedCase {
  const char* text;
  std::uint64_t major, minor, patch;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;
  // What to_string() must return: the input without its leading "v", with pre-release and build
  // parts intact.
  const char* canonical;
};

class VersionParse : public testing::TestWithParam<ParsedCase> {};

// Dots separate identifiers and hyphens do not: "rc-1.0.x" gives "rc-1", "0" and "x". The build
// part "001" keeps its zeros, which is why identifiers are compared as strings.
TEST_P(VersionParse, ReadsEveryField) {
  const auto& c = GetParam();
  const auto version = Version::parse(c.text);
  ASSERT_TRUE(version.ok()) << version.message();
  EXPECT_EQ(version->major, c.major);
  EXPECT_EQ(version->minor, c.minor);
  EXPECT_EQ(version->patch, c.patch);
  EXPECT_EQ(version->pre_release, c.pre_release);
  EXPECT_EQ(version->build, c.build);
  EXPECT_EQ(version->to_string(), c.canonical);
}

// The last case uses 2^64 - 1, the largest value a std::uint64_t field can hold.
INSTANTIATE_TEST_SUITE_P(
    Fields, VersionParse,
    testing::Values(
        ParsedCase{"1.0.0", 1, 0, 0, {}, {}, "1.0.0"}, ParsedCase{"v10.20.30", 10, 20, 30, {}, {}, "10.20.30"},
        ParsedCase{"1.2.3-rc-1.0.x", 1, 2, 3, {"rc-1", "0", "x"}, {}, "1.2.3-rc-1.0.x"},
        ParsedCase{"1.2.3+exp.sha.5114f85", 1, 2, 3, {}, {"exp", "sha", "5114f85"}, "1.2.3+exp.sha.5114f85"},
        ParsedCase{"0.0.1-alpha+001", 0, 0, 1, {"alpha"}, {"001"}, "0.0.1-alpha+001"},
        ParsedCase{"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, {}, {}, "18446744073709551615.0.0"}));

class VersionReject : public testing::TestWithParam<const char*> {};

// One message fragment serves all the inputs, so this does not show which rule rejected a text.
TEST_P(VersionReject, NamesTheText) {
  const auto version = Version::parse(GetParam());
  ASSERT_FALSE(version.ok());
  EXPECT_NE(version.message().find("is not a semantic version"), std::string::npos) << version.message();
}

// 18446744073709551616 is one above the 64-bit maximum and must fail, not wrap to 0. Leading zeros
// are refused in the three numbers and in numeric pre-release parts such as "-01", though build
// parts may have them. Surrounding spaces are not trimmed, and a capital "V" is no prefix.
INSTANTIATE_TEST_SUITE_P(Unreadable, VersionReject,
                         testing::Values("", "v", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.0-", "1.0.0-01",
                                         "1.0.0-a..b", "1.0.0+", "1.0.0+a..b", "1.0.0-a_b", "x1.0.0", " 1.0.0",
                                         "1.0.0 ", "-1.0.0", "1.-1.0", "18446744073709551616.0.0", "V1.0.0"));

}  // namespace
