/*
 * Parses, prints and orders semantic versions. parse cuts the text from the right, first the build
 * metadata, then the pre-release, and what is left must be three numbers. Identifiers are kept as
 * text, so they have no size limit and print back unchanged. The ordering walks the same fields
 * from major to build and stops at the first difference.
 */
#include "webshell/services/updater/version.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace webshell::updater {
namespace {

// Empty text is not a number, so callers need no separate check for it.
bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Empty pieces are kept: "a..b" gives "a", "" and "b", and empty text gives one empty piece. That
// lets the callers reject misplaced dots. The pieces are views into `s` and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = s.find(separator, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool parse_core_number(std::string_view s, std::uint64_t& out) {
  // Leading zeros are refused, so "0" passes and "01" does not.
  if (!is_digits(s) || (s.size() > 1 && s.front() == '0')) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars reports a value above the 64-bit range as an error, so an oversized number is
  // rejected and does not wrap.
  return ec == std::errc{} && end == s.data() + s.size();
}

// Numeric identifiers of any length: compare without leading zeros by length,
// then by digits; the full text breaks a tie so "01" and "1" stay distinct.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  const auto strip = [](std::string_view s) {
    const std::size_t first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
  };
  const std::string_view sa = strip(a);
  const std::string_view sb = strip(b);
  // Without leading zeros the longer number is the larger: "10" beats "9" by length alone, with no
  // conversion that could overflow.
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  if (const auto c = sa.compare(sb); c != 0) return c <=> 0;
  // Only numbers of equal value get here. "01" then ranks below "1", because the character 0 sorts
  // before 1.
  return a.compare(b) <=> 0;
}

// Identifier lists as the standard orders pre-release fields: numeric ones
// numerically and below alphanumeric ones, others in ASCII order, and a list
// that is a prefix of the other ranks lower.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool a_num = is_digits(a[i]);
    const bool b_num = is_digits(b[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (a_num && b_num) {
      order = compare_numeric(a[i], b[i]);
    } else if (a_num != b_num) {
      // A number ranks below a word, so alpha.1 comes before alpha.beta.
      order = a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = a[i].compare(b[i]) <=> 0;
    }
    if (order != 0) return order;
  }
  // All shared positions are equal, so the longer list wins: rc.1 ranks below rc.1.1.
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    // Testing `out` for emptiness places the dots correctly because parse stores no empty
    // identifiers.
    if (!out.empty()) out += '.';
    out += part;
  }
  return out;
}

}  // namespace

Result<Version> Version::parse(std::string_view text) {
  const auto unreadable = [&](std::string_view why) {
    std::string message(1, '"');
    message.append(text).append("\" is not a semantic version: ").append(why);
    return make_error(std::move(message));
  };
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);

  Version version;
  // Build metadata must come off first because it may contain a hyphen: "1.2.3+a-b" has no
  // pre-release part.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    for (const auto part : split(rest.substr(plus + 1), '.')) {
      if (!is_identifier(part)) return unreadable("bad build metadata");
      version.build.emplace_back(part);
    }
    rest = rest.substr(0, plus);
  }
  // Only the first hyphen separates; later ones belong to an identifier, so "1.0.0-x-y" has the
  // single pre-release identifier "x-y".
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    for (const auto part : split(rest.substr(dash + 1), '.')) {
      // A purely numeric pre-release identifier may not start with a zero unless it is "0" itself.
      // "0a" is accepted, and build metadata such as "01" is not held to this rule.
      if (!is_identifier(part) || (is_digits(part) && part.size() > 1 && part.front() == '0')) {
        return unreadable("bad pre-release identifier");
      }
      version.pre_release.emplace_back(part);
    }
    rest = rest.substr(0, dash);
  }
  const auto core = split(rest, '.');
  if (core.size() != 3 || !parse_core_number(core[0], version.major) || !parse_core_number(core[1], version.minor) ||
      !parse_core_number(core[2], version.patch)) {
    return unreadable("expected major.minor.patch");
  }
  return version;
}

std::string Version::to_string() const {
  // Appended one bit at a time: GCC 12 misreports `"x" + std::string` at -O3 (-Wrestrict).
  std::string out = std::to_string(major);
  out += '.';
  out += std::to_string(minor);
  out += '.';
  out += std::to_string(patch);
  if (!pre_release.empty()) {
    out += '-';
    out += join(pre_release);
  }
  if (!build.empty()) {
    out += '+';
    out += join(build);
  }
  return out;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (const auto c = a.major <=> b.major; c != 0) return c;
  if (const auto c = a.minor <=> b.minor; c != 0) return c;
  if (const auto c = a.patch <=> b.patch; c != 0) return c;
  // An empty pre-release list would rank lowest as a prefix, but a release must rank highest, so
  // this case is settled first: 1.0.0 is above 1.0.0-rc.1.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (const auto c = compare_identifiers(a.pre_release, b.pre_release); c != 0) return c;
  // Here the prefix rule applies as it stands: 1.0.0 ranks below 1.0.0+1.
  return compare_identifiers(a.build, b.build);
}

}  // namespace webshell::updater
