// The updater's engine as the service sees it: check the feed, download the
// offered package, verify it and start its installer. Every call blocks.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/core/result.hpp"
#include "webshell/services/updater/feed.hpp"
#include "webshell/services/updater/http.hpp"
#include "webshell/services/updater/installer.hpp"
#include "webshell/services/updater/minisign.hpp"
#include "webshell/services/updater/package_file.hpp"
#include "webshell/services/updater/platform.hpp"

namespace webshell::updater {

struct Config {
  std::string endpoint;         // may hold {{target}}, {{arch}}, {{current_version}}, {{bundle_type}}
  std::string public_key;       // base64 of the minisign public-key file
  std::string current_version;  // the running version
  Platform platform;
  std::vector<std::string> program_args;                     // handed on to the installer
  std::filesystem::path temp_root;                           // where the installer is written; empty: the system's
  std::size_t max_package_bytes = 1024UL * 1024UL * 1024UL;  // larger packages are refused
};

// The feed's address on a server: "<server>/api/v1/updates/{{target}}/{{arch}}/{{current_version}}".
std::string endpoint_for_server(std::string_view server);

// Null when there is no newer version. Any failure of the feed is an error.
Result<std::optional<Update>> check(const Config& config);

// Packages come only over https; plain http only from the loopback interface
// (the contract test service).
bool package_address_allowed(std::string_view url);

// Streams the package into a private temporary file below the config's
// temporary root, hashing it on the way; not yet verified.
Result<std::shared_ptr<PackageFile>> download(const Config& config, const Update& update, const ProgressFn& progress);

// Ends the program; the engine calls it with 0 once the installer runs.
using ExitFn = std::function<void(int)>;

// Verifies `package` against the update's signature, starts the installer and
// calls `exit(0)`. Nothing runs when the signature does not verify.
Result<InstallerStarted> install(const Config& config, const Update& update, std::shared_ptr<PackageFile> package,
                                 const ExitFn& exit);

Result<InstallerStarted> download_and_install(const Config& config, const Update& update, const ProgressFn& progress,
                                              const ExitFn& exit);

}  // namespace webshell::updater
