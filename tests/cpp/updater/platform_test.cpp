/*
 * Pins down the strings that identify a platform and its installer kind. One table feeds an
 * operating system, a CPU and an optional installer kind to platform_for() and compares the names
 * and the ordered key list it returns. A second table reads installer kinds from their names and,
 * where a kind was recognised, turns it back into the same name. A build-dependent test checks the
 * platform detected for the running build.
 */
#include "webshell/services/updater/platform.hpp"

#include <gtest/gtest.h>

namespace {

using webshell::updater::Cpu;
using webshell::updater::InstallerKind;
using webshell::updater::Os;

struct PlatformCase {
  Os os;
  Cpu cpu;
  std::optional<InstallerKind> kind;
  const char* target;
  const char* arch;
  // Compared as a vector, so order counts: the key with the installer suffix comes before the
  // general one.
  std::vector<std::string> keys;
};

class PlatformKeys : public testing::TestWithParam<PlatformCase> {};

// Without an installer kind there is no suffixed key, so Windows on x86_64 gives just
// "windows-x86_64".
TEST_P(PlatformKeys, MostSpecificFirst) {
  const auto& c = GetParam();
  const auto platform = webshell::updater::platform_for(c.os, c.cpu, c.kind);
  EXPECT_EQ(platform.target, c.target);
  EXPECT_EQ(platform.arch, c.arch);
  EXPECT_EQ(platform.installer_kind, c.kind);
  EXPECT_EQ(platform.keys, c.keys);
}

// The names do not simply follow the enumerators: kMacOS becomes "darwin" and kX86 becomes "i686".
INSTANTIATE_TEST_SUITE_P(
    Triples, PlatformKeys,
    testing::Values(
        PlatformCase{Os::kWindows,
                     Cpu::kX86_64,
                     InstallerKind::kNsis,
                     "windows",
                     "x86_64",
                     {"windows-x86_64-nsis", "windows-x86_64"}},
        PlatformCase{Os::kWindows, Cpu::kX86_64, std::nullopt, "windows", "x86_64", {"windows-x86_64"}},
        PlatformCase{
            Os::kLinux, Cpu::kX86_64, InstallerKind::kDeb, "linux", "x86_64", {"linux-x86_64-deb", "linux-x86_64"}},
        PlatformCase{Os::kLinux, Cpu::kX86_64, std::nullopt, "linux", "x86_64", {"linux-x86_64"}},
        PlatformCase{Os::kLinux,
                     Cpu::kAarch64,
                     InstallerKind::kAppImage,
                     "linux",
                     "aarch64",
                     {"linux-aarch64-appimage", "linux-aarch64"}},
        PlatformCase{Os::kMacOS,
                     Cpu::kAarch64,
                     InstallerKind::kApp,
                     "darwin",
                     "aarch64",
                     {"darwin-aarch64-app", "darwin-aarch64"}},
        PlatformCase{
            Os::kWindows, Cpu::kX86, InstallerKind::kMsi, "windows", "i686", {"windows-i686-msi", "windows-i686"}}));

#if defined(__linux__) && defined(__x86_64__)
// The expected keys are literals for Linux on x86_64, hence the guard around this test. The
// installer kind is an argument; the operating system and CPU are not.
TEST(ThisPlatform, IsTheMachineOfThisBuild) {
  const auto platform = webshell::updater::this_platform(InstallerKind::kRpm);
  EXPECT_EQ(platform.keys, (std::vector<std::string>{"linux-x86_64-rpm", "linux-x86_64"}));
}
#endif

struct KindName {
  const char* name;
  // nullopt means the name must not be recognised.
  std::optional<InstallerKind> kind;
};

class InstallerKindNames : public testing::TestWithParam<KindName> {};

TEST_P(InstallerKindNames, ReadsBuildSetting) {
  const auto& c = GetParam();
  EXPECT_EQ(webshell::updater::installer_kind_from_name(c.name), c.kind);
  // An unrecognised name has no kind to convert back, and dereferencing the empty optional would
  // be undefined.
  if (c.kind) {
    EXPECT_EQ(webshell::updater::installer_kind_name(*c.kind), c.name);
  }
}

// Matching is exact on case, as "nsis" is accepted and "NSIS" is not.
INSTANTIATE_TEST_SUITE_P(Names, InstallerKindNames,
                         testing::Values(KindName{"nsis", InstallerKind::kNsis}, KindName{"msi", InstallerKind::kMsi},
                                         KindName{"deb", InstallerKind::kDeb}, KindName{"rpm", InstallerKind::kRpm},
                                         KindName{"appimage", InstallerKind::kAppImage},
                                         KindName{"app", InstallerKind::kApp}, KindName{"", std::nullopt},
                                         KindName{"NSIS", std::nullopt}, KindName{"exe", std::nullopt}));

}  // namespace
