/*
 * Opens addresses and folders through the desktop, each request after a check of its own: open_url
 * matches the address against the grant's "opener" scope, reveal_item_in_dir resolves the path
 * through FileScope. Both then go through launch_in_turn, which counts them against one shared
 * limit and runs the launcher under a lock. A failure at any step rejects the call with its text.
 */
#include "webshell/services/opener_service.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "webshell/linux/glib_owned.hpp"
#include "webshell/services/file_scope.hpp"
#include "webshell/services/service_support.hpp"

namespace webshell {

using namespace service_support;

namespace {

Result<void> launch_default(const std::string& uri) {
  glib::ErrorOut error;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out())) {
    return make_error(error.message("the address could not be opened"));
  }
  return success();
}

std::string file_uri(const std::filesystem::path& folder) {
  const glib::CharPtr uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : std::string();
}

}  // namespace

OpenerService::OpenerService(Launcher launcher)
    : launcher_(launcher ? std::move(launcher) : Launcher(&launch_default)) {}

std::span<const Operation<OpenerService>> OpenerService::operations() {
  using Self = OpenerService;
  static constexpr Operation<Self> table[] = {
      {"open_url", &by_member<&Self::open_url>, InDefaultSet::Yes},
      {"reveal_item_in_dir", &by_member<&Self::reveal_item_in_dir>, InDefaultSet::Yes},
      {"open_path", nullptr, InDefaultSet::No},
  };
  return table;
}

void OpenerService::open_url(App& app, const Invocation& call) {
  auto url = required_text(call, "url", "open_url");
  if (!url) return call.responder.reject(url.message());
  // The launcher takes a C string: an address cut at a NUL would not be the one checked.
  if (url->find('\0') != std::string::npos) return call.responder.reject("invalid url: it holds a NUL character");
  const auto& scopes = app.manifest().grant.scopes;
  const auto scope = scopes.find("opener");
  // A grant without an "opener" entry admits no address at all.
  if (scope == scopes.end() || !url_in_scope(scope->second, *url)) {
    return call.responder.reject("Not allowed to open url " + *url);
  }
  answer(call, launch_in_turn(*url));
}

// Keeps the launch times of the last second, oldest first. With launches at 0.0, 0.2 and 0.4 s, a
// request at 0.9 s is refused; at 1.0 s the first time drops out and a request passes. Refused
// requests are not recorded, so retrying does not lengthen the wait.
Result<void> OpenerService::launch_in_turn(const std::string& uri) {
  std::lock_guard lock(opening_);
  // Read under the lock, so times are appended in order and the front is the oldest.
  const auto now = std::chrono::steady_clock::now();
  while (!opened_.empty() && now - opened_.front() >= std::chrono::seconds(1)) opened_.pop_front();
  if (opened_.size() >= kMaxOpensPerSecond) {
    return make_error("too many addresses opened at once: at most " + std::to_string(kMaxOpensPerSecond) +
                      " a second; try again in a moment");
  }
  // Recorded before the launch, so a launch that fails uses up a place too.
  opened_.push_back(now);
  return launcher_(uri);
}

// The folder opens in the default file manager; the item itself stays as it is.
void OpenerService::reveal_item_in_dir(App& app, const Invocation& call) {
  auto path = required_text(call, "path", "reveal_item_in_dir");
  if (!path) return call.responder.reject(path.message());
  auto resolved = FileScope::of(app)->resolve(*path);
  if (!resolved) return call.responder.reject(resolved.message());
  struct stat info {};
  // lstat does not follow a final symbolic link, so a link whose target is gone still counts as
  // present.
  if (::lstat(resolved->path.c_str(), &info) != 0) {
    return call.responder.reject("cannot show " + *path + ": " + std::strerror(errno));
  }
  const std::string uri = file_uri(resolved->path.parent_path());
  if (uri.empty()) return call.responder.reject("cannot show " + *path + ": its folder has no address");
  answer(call, launch_in_turn(uri));
}

}  // namespace webshell
