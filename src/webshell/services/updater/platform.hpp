// Which packages of the update feed fit this build: the feed's target and
// processor names and the platform keys to look for, most specific first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webshell::updater {

enum class Os { kWindows, kLinux, kMacOS };
enum class Cpu { kX86_64, kX86, kAarch64, kArm };

// How a build was packaged; written into the executable when it is packaged.
enum class InstallerKind { kNsis, kMsi, kDeb, kRpm, kAppImage, kApp };

std::string_view installer_kind_name(InstallerKind kind);
// Empty text means an unpackaged build; an unknown name has no kind either.
std::optional<InstallerKind> installer_kind_from_name(std::string_view name);

struct Platform {
  std::string target;  // {{target}} of the request address
  std::string arch;    // {{arch}}
  std::optional<InstallerKind> installer_kind;
  std::vector<std::string> keys;  // "<target>-<arch>-<kind>" when the kind is known, then "<target>-<arch>"
};

Platform platform_for(Os os, Cpu cpu, std::optional<InstallerKind> kind);

// The machine this binary was compiled for.
Platform this_platform(std::optional<InstallerKind> kind);

}  // namespace webshell::updater
