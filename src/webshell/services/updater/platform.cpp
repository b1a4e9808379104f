/*
 * Turns an operating system, a processor and an optional installer kind into the names the feed
 * uses and the ordered list of keys to look up. this_platform picks the first two from compiler
 * macros and hands them to platform_for, which builds the strings.
 */
#include "webshell/services/updater/platform.hpp"

#include <array>
#include <utility>

namespace webshell::updater {
namespace {

// Both lookups below read this one table, so a name and its kind convert back and forth. A new
// kind needs a line here and a larger array size.
constexpr std::array<std::pair<InstallerKind, std::string_view>, 6> kKindNames{{
    {InstallerKind::kNsis, "nsis"},
    {InstallerKind::kMsi, "msi"},
    {InstallerKind::kDeb, "deb"},
    {InstallerKind::kRpm, "rpm"},
    {InstallerKind::kAppImage, "appimage"},
    {InstallerKind::kApp, "app"},
}};

std::string_view os_name(Os os) {
  switch (os) {
    case Os::kWindows:
      return "windows";
    case Os::kLinux:
      return "linux";
    case Os::kMacOS:
      return "darwin";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

std::string_view cpu_name(Cpu cpu) {
  switch (cpu) {
    case Cpu::kX86_64:
      return "x86_64";
    case Cpu::kX86:
      return "i686";
    case Cpu::kAarch64:
      return "aarch64";
    case Cpu::kArm:
      return "armv7";
  }
  return "unknown";
}

}  // namespace

std::string_view installer_kind_name(InstallerKind kind) {
  for (const auto& [k, name] : kKindNames) {
    if (k == kind) return name;
  }
  return "unknown";
}

// The match is exact and case-sensitive: "deb" gives kDeb, "Deb" gives nothing.
std::optional<InstallerKind> installer_kind_from_name(std::string_view name) {
  for (const auto& [kind, known] : kKindNames) {
    if (known == name) return kind;
  }
  return std::nullopt;
}

Platform platform_for(Os os, Cpu cpu, std::optional<InstallerKind> kind) {
  Platform platform{std::string(os_name(os)), std::string(cpu_name(cpu)), kind, {}};
  const std::string base = platform.target + "-" + platform.arch;
  // The specific key must go in first because the order is the preference. Linux, x86_64 and deb
  // give "linux-x86_64-deb", then "linux-x86_64"; without a kind only the second is listed.
  if (kind) platform.keys.push_back(base + "-" + std::string(installer_kind_name(*kind)));
  platform.keys.push_back(base);
  return platform;
}

// The choice is fixed at compile time, so a 32-bit x86 build reports i686 even on a 64-bit
// machine.
Platform this_platform(std::optional<InstallerKind> kind) {
#if defined(_WIN32)
  constexpr Os os = Os::kWindows;
#elif defined(__APPLE__)
  constexpr Os os = Os::kMacOS;
#elif defined(__linux__)
  constexpr Os os = Os::kLinux;
#else
#error "the updater knows no feed name for this operating system"
#endif
#if defined(__x86_64__) || defined(_M_X64)
  constexpr Cpu cpu = Cpu::kX86_64;
#elif defined(__i386__) || defined(_M_IX86)
  constexpr Cpu cpu = Cpu::kX86;
#elif defined(__aarch64__) || defined(_M_ARM64)
  constexpr Cpu cpu = Cpu::kAarch64;
#elif defined(__arm__) || defined(_M_ARM)
  constexpr Cpu cpu = Cpu::kArm;
#else
#error "the updater knows no feed name for this processor"
#endif
  return platform_for(os, cpu, kind);
}

}  // namespace webshell::updater
