// The one resolver of the home, XDG and temporary folders, and path normalising.
#include "webshell/core/folders.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace {

namespace folders = webshell::folders;

// Sets an environment variable for one test and puts it back after.
class ScopedEnv {
 public:
  // A null `value` unsets the variable, which differs from setting it to an empty string. The old
  // value is copied before the change because `getenv` returns a pointer into the environment,
  // which `setenv` may invalidate.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) saved_ = old;
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly over a later change.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Kept as a pointer, so the name must outlive the object; the tests pass literals.
  const char* name_;
  // Empty means the variable was not set before, so the destructor removes it.
  std::optional<std::string> saved_;
};

struct TempCase {
  const char* name;
  const char* tmpdir;  // nullptr: unset
  std::string expected;
};

class SystemTemp : public testing::TestWithParam<TempCase> {};

// Unset, empty and relative values all fall back to `/tmp`. An absolute one is used with its
// trailing slashes removed.
TEST_P(SystemTemp, IsAnAbsoluteTmpdirElseTmp) {
  const ScopedEnv tmpdir("TMPDIR", GetParam().tmpdir);
  EXPECT_EQ(folders::system_temp_folder(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemTemp,
                         testing::Values(TempCase{"Unset", nullptr, "/tmp"}, TempCase{"Empty", "", "/tmp"},
                                         TempCase{"Absolute", "/var/tmp/u", "/var/tmp/u"},
                                         TempCase{"TrailingSlash", "/var/tmp/u//", "/var/tmp/u"},
                                         // A relative folder would move with the working folder.
                                         TempCase{"Relative", "tmp", "/tmp"},
                                         TempCase{"DotRelative", "./scratch", "/tmp"}),
                         [](const auto& test) { return std::string(test.param.name); });

// `conf` is relative, so the config folder falls back to `.config` under the home folder, while
// the absolute data folder wins over its fallback. Slashes at the end of the variables are
// dropped.
TEST(Folders, XdgVariablesCountOnlyWhenAbsolute) {
  const ScopedEnv home("HOME", "/nowhere/u/");
  const ScopedEnv relative("XDG_CONFIG_HOME", "conf");
  const ScopedEnv absolute("XDG_DATA_HOME", "/data/share/");
  EXPECT_EQ(folders::home_folder(), "/nowhere/u");
  EXPECT_EQ(folders::xdg_base_folder("XDG_CONFIG_HOME", ".config"), "/nowhere/u/.config");
  EXPECT_EQ(folders::xdg_base_folder("XDG_DATA_HOME", ".local/share"), "/data/share");
}

// The root is the exception that keeps its slash, and `//` shrinks to it. In `/a/./b/../c/` the
// dot vanishes and `..` cancels `b`, which leaves `/a/c`. Joining onto the root must not give
// `//b`.
TEST(Folders, PathsAreNormalisedWithoutATrailingSlash) {
  EXPECT_EQ(folders::without_trailing_slash("/a/b//"), "/a/b");
  EXPECT_EQ(folders::without_trailing_slash("/"), "/");
  EXPECT_EQ(folders::without_trailing_slash("//"), "/");
  EXPECT_EQ(folders::normalise_absolute("/a/./b/../c/"), "/a/c");
  EXPECT_EQ(folders::normalise_absolute("/"), "/");
  EXPECT_EQ(folders::join_folder("/", "b"), "/b");
  EXPECT_EQ(folders::join_folder("/a", "b"), "/a/b");
}

}  // namespace
