// Semantic versions (semver.org 2.0.0) as the update feed and the running build
// spell them, with the precedence the update check decides on.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/core/result.hpp"

namespace webshell::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, empty for a release
  std::vector<std::string> build;        // build metadata identifiers

  // Reads "1.2.3-rc.1+build.5"; any leading "v" characters are ignored.
  static Result<Version> parse(std::string_view text);

  // The canonical text, without the leading "v".
  [[nodiscard]] std::string to_string() const;

  // Precedence: major, minor and patch numerically, a release above its
  // pre-releases, pre-release identifiers by the standard's rules, and build
  // metadata compared last so two differing versions never rank equal.
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
};

}  // namespace webshell::updater
