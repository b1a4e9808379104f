/*
 * Runs an update from the feed request to the started installer. check asks the feed for an offer,
 * download streams the offered package into a PackageFile, and install verifies it, compares
 * versions and starts it. No state is kept here between calls: the configuration, the offer and
 * the package are passed in each time, and failures come back as error results with a prefix
 * naming the stage in most cases.
 */
#include "webshell/services/updater/updater.hpp"

#include <chrono>

#include "webshell/services/updater/version.hpp"

namespace webshell::updater {
namespace {

// A feed answer is a small JSON object; anything near this size is not one.
constexpr std::size_t kMaxFeedAnswer = 1u << 20;
// Bounds the feed request only; download leaves this field of its request at the default.
constexpr std::chrono::seconds kCheckTimeout{30};

// A package signed with the right key for another release (an older one
// replayed by a feed, say) is not this update: the version the signature's
// trusted comment names must be the one the feed offered, and newer than the
// running one.
Result<void> signed_for(const VerifiedPackage& package, const Update& update, std::string_view running_text) {
  const auto named = signed_version(package.trusted_comment());
  if (!named) return make_error("the signature names no version (no version: field in its trusted comment)");
  auto signed_as = Version::parse(*named);
  if (!signed_as) return make_error("the signature's version " + *named + ": " + signed_as.message());
  auto offered = Version::parse(update.version);
  if (!offered) return make_error("the offered version " + update.version + ": " + offered.message());
  // Parsed versions are compared, not texts, so "v1.2.0" matches "1.2.0". Build metadata counts,
  // so 1.2.0+a and 1.2.0+b are different releases here.
  if (*signed_as != *offered) {
    return make_error("the package is signed as version " + signed_as->to_string() + ", but the feed offers " +
                      offered->to_string());
  }
  auto running = Version::parse(running_text);
  if (!running) return make_error("the running version: " + running.message());
  // Equality is refused too: with 1.4.0 running, a package signed as 1.4.0 or 1.3.9 stops here and
  // 1.4.1 passes.
  if (*signed_as <= *running) {
    return make_error("the package is version " + signed_as->to_string() + ", not newer than the running " +
                      running->to_string());
  }
  return success();
}

}  // namespace

// Trailing slashes are dropped so that the joined path does not start with a double slash. The
// placeholders stay in the text, to be filled in when check builds the request.
std::string endpoint_for_server(std::string_view server) {
  while (!server.empty() && server.back() == '/') server.remove_suffix(1);
  return std::string(server) + "/api/v1/updates/{{target}}/{{arch}}/{{current_version}}";
}

Result<std::optional<Update>> check(const Config& config) {
  const std::string url = request_url(config.endpoint, config.platform, config.current_version);
  auto response = http_get({url, "application/json", kMaxFeedAnswer, kCheckTimeout, {}});
  if (!response) return make_error("the update check failed: " + response.message());
  // Status 204 means there is nothing to offer: a successful result holding an empty optional,
  // which callers must tell apart from an error.
  if (response->status == 204) return std::optional<Update>{};
  if (response->status < 200 || response->status > 299) {
    return make_error("the update feed answered with status " + std::to_string(response->status));
  }
  const std::string_view body(reinterpret_cast<const char*>(response->body.data()), response->body.size());
  return read_feed_answer(body, config.platform, config.current_version);
}

bool package_address_allowed(std::string_view url) {
  if (url.starts_with("https://")) return url.size() > 8;
  constexpr std::string_view http = "http://";
  if (!url.starts_with(http)) return false;
  const std::string_view rest = url.substr(http.size());
  // The authority ends at the first slash, question mark or hash, so a loopback name further along
  // in the path or query does not count.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // User information would mislead the cut at the colon below: "localhost:80@other" would read as
  // localhost while the real host is "other".
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  // An IPv6 address contains colons itself, so its end is the closing bracket. "[::1]:8080" gives
  // the host "[::1]"; "[::1]x" is refused because only a port may follow.
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view after = host.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return false;
    host = host.substr(0, close + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

Result<std::shared_ptr<PackageFile>> download(const Config& config, const Update& update, const ProgressFn& progress) {
  if (!package_address_allowed(update.download_url)) {
    return make_error("the download failed: the package address must use https: " + update.download_url);
  }
  auto file = PackageFile::create(config.temp_root);
  if (!file) return make_error("the download failed: " + file.message());
  // From here the package is shared. On each early return below the last reference goes, and the
  // destructor removes the folder with whatever was written.
  std::shared_ptr<PackageFile> package = std::move(*file);
  HttpRequest request{update.download_url, "application/octet-stream", config.max_package_bytes, {}, progress};
  // A download that starts on https must stay on it through redirects; one from a loopback http
  // address is not held to that.
  request.https_redirects_only = update.download_url.starts_with("https://");
  // An error page that was written goes away with the file.
  request.sink = [&](std::span<const std::uint8_t> bytes) -> Result<void> { return package->append(bytes); };
  auto response = http_get(request);
  if (!response) return make_error("the download failed: " + response.message());
  if (response->status < 200 || response->status > 299) {
    return make_error("the download failed with status " + std::to_string(response->status));
  }
  // The digest becomes final only after the status was accepted, so a returned package is always a
  // finished one.
  if (auto finished = package->finish(); !finished) return make_error("the download failed: " + finished.message());
  return package;
}

Result<InstallerStarted> install(const Config& config, const Update& update, std::shared_ptr<PackageFile> package,
                                 const ExitFn& exit) {
  auto key = PublicKey::from_base64_file(config.public_key);
  if (!key) return key.error();
  auto verified = verify_package_file(std::move(package), update.signature, *key);
  if (!verified) return make_error("the update was not installed: " + verified.message());
  // This check relies on the trusted comment, so it must come after the signature has been
  // verified and before the installer starts.
  if (auto current = signed_for(*verified, update, config.current_version); !current) {
    return make_error("the update was not installed: " + current.message());
  }
  auto started = start_installer(*verified, {config.temp_root, config.program_args});
  if (!started) return started.error();
  // An empty `exit` is allowed. If the function returns, the caller still gets the result.
  if (exit) exit(0);
  return started;
}

Result<InstallerStarted> download_and_install(const Config& config, const Update& update, const ProgressFn& progress,
                                              const ExitFn& exit) {
  auto package = download(config, update, progress);
  if (!package) return package.error();
  return install(config, update, std::move(*package), exit);
}

}  // namespace webshell::updater
