// Starts a verified installer: the package is written to a private temporary
// file and run directly (no shell) with its passive and update flags.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "webshell/core/result.hpp"
#include "webshell/services/updater/minisign.hpp"

namespace webshell::updater {

struct InstallerOptions {
  std::filesystem::path temp_root;        // empty: the system's temporary folder
  std::vector<std::string> program_args;  // the running program's own arguments, handed on
};

struct InstallerStarted {
  pid_t pid = -1;
  std::filesystem::path path;  // the written installer; it stays for the installer's own run
};

// The flags that precede the program's arguments.
const std::vector<std::string>& installer_flags();

// Succeeds once the installer process runs. On failure nothing is left behind
// and the error carries the system's error text.
Result<InstallerStarted> start_installer(const VerifiedPackage& package, const InstallerOptions& options);

}  // namespace webshell::updater
