/*
 * Offers the update engine to pages as four operations and keeps the state between them.
 * initialise turns the manifest into an engine configuration; check stores an offer under a fresh
 * rid; the other operations must name that rid and run as an UpdateJob on the blocking pool.
 * Service and jobs share one UpdaterState, whose busy flag admits one download or install at a
 * time. A downloaded package waits there until an install takes it or a newer offer or download
 * drops it.
 */
#include "webshell/services/updater_service.hpp"

#include <chrono>
#include <mutex>

#include "webshell/core/command_line.hpp"
#include "webshell/core/runtime.hpp"
#include "webshell/services/service_support.hpp"
#include "webshell/services/updater/updater.hpp"

namespace webshell {

using namespace service_support;
namespace engine = updater;

namespace {

// Progress reaches the page at most this often, and once more at the end.
constexpr std::chrono::milliseconds kProgressInterval{100};

// The running program's arguments, without its path.
std::vector<std::string> own_arguments() {
  // The first entry is the program path; the check keeps erase from running on an empty list.
  auto args = own_command_line();
  if (!args.empty()) args.erase(args.begin());
  return args;
}

// A missing date or body becomes a JSON null, so the page finds the same fields in every record.
Json record_of(std::uint64_t rid, const engine::Update& update) {
  return Json{{"rid", rid},
              {"version", update.version},
              {"currentVersion", update.current_version},
              {"date", update.date ? Json(*update.date) : Json(nullptr)},
              {"body", update.body ? Json(*update.body) : Json(nullptr)},
              {"rawJson", update.raw_json}};
}

// Coalesces the engine's per-piece progress into events for one window.
class ProgressReporter {
 public:
  ProgressReporter(std::shared_ptr<Window> window, std::uint64_t rid) : window_(std::move(window)), rid_(rid) {}

  // Sizes add up between events, so nothing is lost by skipping some. If pieces of 10 and 20 bytes
  // arrive too early and one of 30 arrives after the interval, one event carries a chunkLength of
  // 60.
  void operator()(const engine::Progress& progress) {
    unreported_ += progress.chunk;
    downloaded_ = progress.received;
    total_ = progress.total;
    const auto now = std::chrono::steady_clock::now();
    // When the total is known, the piece that reaches it is sent at once, however recent the last
    // event was.
    if (now - last_ >= kProgressInterval || (total_ && downloaded_ >= *total_)) send(now);
  }
  // Needed when the total is unknown or the download broke off: the last pieces may still be
  // waiting. If all were reported, no second event goes out.
  void finish() {
    if (unreported_ > 0) send(std::chrono::steady_clock::now());
  }

 private:
  void send(std::chrono::steady_clock::time_point now) {
    last_ = now;
    // Without a window nothing is emitted, but the counters move on as usual.
    if (window_) {
      window_->emit(kDownloadProgressEvent, Json{{"rid", rid_},
                                                 {"chunkLength", unreported_},
                                                 {"downloaded", downloaded_},
                                                 {"contentLength", total_ ? Json(*total_) : Json(nullptr)}});
    }
    unreported_ = 0;
  }

  std::shared_ptr<Window> window_;
  std::uint64_t rid_;
  std::uint64_t unreported_ = 0, downloaded_ = 0;
  std::optional<std::uint64_t> total_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

// The engine's settings, and the one update the latest check offered.
struct UpdaterState {
  // Set during initialise and afterwards read by jobs without the lock. When it is empty,
  // config_error holds the reason.
  std::optional<engine::Config> config;
  std::string config_error;

  // Guards the fields below it. It is held only for short hand-overs, not during network or
  // installer work.
  std::mutex mutex;
  std::uint64_t next_rid = 1;
  // Rids start at 1, so 0 means nothing has been offered yet.
  std::uint64_t offered_rid = 0;
  std::optional<engine::Update> offered;
  std::shared_ptr<engine::PackageFile> package;  // downloaded for `offered`, not yet verified
  bool busy = false;                             // a download or install runs
};

// One download, install or both, on the blocking pool.
struct UpdateJob {
  // Shared ownership keeps the state alive for a job that outlasts the service.
  std::shared_ptr<UpdaterState> state;
  std::shared_ptr<Window> window;
  std::uint64_t rid = 0;
  engine::Update update;
  bool download = false, run_installer = false;
  std::shared_ptr<engine::PackageFile> package;
  std::function<void(int)> exit;

  // True once the installer runs and the program is ending.
  Result<bool> run() {
    // Whatever happens, the service is free again afterwards; a package
    // that was downloaded but not installed stays for `install`.
    std::shared_ptr<engine::PackageFile> kept;
    // The destructor runs on each way out of run, errors included. It clears busy and hands back
    // the package under one lock, so no other call sees one change without the other. `kept` is
    // declared earlier because locals are destroyed in reverse order and this destructor still
    // uses it.
    struct Release {
      UpdateJob& job;
      std::shared_ptr<engine::PackageFile>& kept;
      ~Release() {
        std::lock_guard lock(job.state->mutex);
        job.state->busy = false;
        if (kept) job.state->package = std::move(kept);
      }
    } release{*this, kept};

    if (download) {
      ProgressReporter progress(window, rid);
      auto file = engine::download(*state->config, update, [&progress](const engine::Progress& p) { progress(p); });
      // Flushed before the error check, so the page also learns of the last bytes of a failed
      // download.
      progress.finish();
      if (!file) return file.error();
      package = std::move(*file);
    }
    if (!run_installer) {
      // Only this path fills `kept`. After a failed install it stays null, so the package has to
      // be downloaded again.
      kept = std::move(package);
      return false;
    }
    // The engine verifies the signature before anything runs, and calls
    // `exit` with 0 once the installer has started.
    auto started = engine::install(*state->config, update, std::move(package), exit);
    if (!started) return started.error();
    return true;
  }
};

UpdaterService::UpdaterService() : UpdaterService(Options{}) {}

UpdaterService::UpdaterService(Options options)
    : options_(std::move(options)), state_(std::make_shared<UpdaterState>()) {}

Result<void> UpdaterService::initialise(App& app) {
  // A manifest without feed settings leaves the updater answering with that
  // error; it does not stop the program.
  const auto& manifest = app.manifest();
  const auto settings = manifest.services.find(std::string(kName));
  const auto fail = [&](std::string text) {
    state_->config_error = std::move(text);
    return success();
  };
  // Each check here guards the ones after it: the iterator is tested before it is used, and the
  // value must be an object before keys are looked up in it.
  if (settings == manifest.services.end() || !settings->is_object()) return fail("the updater is not configured");
  const auto endpoints = settings->find("endpoints");
  // Only the first endpoint is used. The emptiness test has to come before the index.
  if (endpoints == settings->end() || !endpoints->is_array() || endpoints->empty() || !(*endpoints)[0].is_string()) {
    return fail("the updater has no endpoint configured");
  }
  const auto pubkey = settings->find("pubkey");
  if (pubkey == settings->end() || !pubkey->is_string()) return fail("the updater has no public key configured");

  engine::Config config;
  config.endpoint = (*endpoints)[0].get<std::string>();
  config.public_key = pubkey->get<std::string>();
  config.current_version = manifest.package.version;
  // A missing or unknown bundle type leaves the kind empty, and the platform then lists only its
  // general key.
  config.platform = engine::this_platform(manifest.bundle_type ? engine::installer_kind_from_name(*manifest.bundle_type)
                                                               : std::nullopt);
  // An argument list given in the options wins even when it is empty; the program's own arguments
  // are used only when none was given.
  config.program_args = options_.program_args ? *options_.program_args : own_arguments();
  config.temp_root = options_.temp_root;
  // Stored last, so a failed check above leaves the configuration empty and invoke keeps rejecting
  // calls.
  state_->config = std::move(config);
  return success();
}

std::span<const Operation<UpdaterService>> UpdaterService::operations() {
  using Self = UpdaterService;
  // The table is static because the returned span points into it after the function has ended. In
  // the handlers the two flags mean download and run the installer, in that order.
  static constexpr Operation<Self> table[] = {
      {"check", [](Self& self, App&, const std::string&, const Invocation& call) { self.check(call); },
       InDefaultSet::Yes},
      {"download",
       [](Self& self, App& app, const std::string& operation, const Invocation& call) {
         self.fetch_and_install(app, operation, call, true, false);
       },
       InDefaultSet::Yes},
      {"install",
       [](Self& self, App& app, const std::string& operation, const Invocation& call) {
         self.fetch_and_install(app, operation, call, false, true);
       },
       InDefaultSet::Yes},
      {"download_and_install",
       [](Self& self, App& app, const std::string& operation, const Invocation& call) {
         self.fetch_and_install(app, operation, call, true, true);
       },
       InDefaultSet::Yes},
  };
  return table;
}

// This gate is what lets check and the jobs dereference the configuration without testing it
// again.
void UpdaterService::invoke(App& app, const std::string& operation, const Invocation& call) {
  // Without feed settings every operation answers why.
  if (!state_->config) return call.responder.reject(state_->config_error);
  TableService::invoke(app, operation, call);
}

void UpdaterService::check(const Invocation& call) {
  // The lambda holds the shared state, not `this`, because it runs later on a pool thread.
  answer_from_blocking_pool(call, [state = state_]() -> Result<Json> {
    auto found = engine::check(*state->config);
    if (!found) return found.error();
    // Finding no newer version leaves an earlier offer and its package in place.
    if (!found.value()) return Json(nullptr);
    std::lock_guard lock(state->mutex);
    // A newer check replaces what an earlier one offered.
    state->offered_rid = state->next_rid++;
    state->offered = std::move(*found.value());
    // The stored package belonged to the replaced offer and must not be installed under the new
    // one.
    state->package.reset();
    return record_of(state->offered_rid, *state->offered);
  });
}

// Serves three operations through its two flags. It validates the call and claims the service on
// the calling thread, then leaves the slow work to the pool.
void UpdaterService::fetch_and_install(App& app, const std::string& operation, const Invocation& call, bool download,
                                       bool run_installer) {
  const auto rid_arg = resource_id(call, "rid", operation, "the rid of a checked update");
  if (!rid_arg) return call.responder.reject(rid_arg.message());
  const auto rid = *rid_arg;

  engine::Update update;
  std::shared_ptr<engine::PackageFile> package;
  {
    // The tests and the claim share one lock; otherwise two calls could both find busy false and
    // start together.
    std::lock_guard lock(state_->mutex);
    if (!state_->offered || state_->offered_rid != rid) {
      return call.responder.reject("the update " + std::to_string(rid) + " is no longer offered; check again");
    }
    if (state_->busy) return call.responder.reject("an update is already being downloaded or installed");
    if (!download && !state_->package) return call.responder.reject("the update has not been downloaded yet");
    // From here on only the job's run clears the flag, so no path between this line and the spawn
    // may return early.
    state_->busy = true;
    // A copy, so a check that replaces the offer meanwhile does not change what this job works on.
    update = *state_->offered;
    if (!download) package = std::move(state_->package);
    // For an install the pointer was just moved out. For a download this drops the earlier
    // package, since a new one is about to be fetched.
    state_->package.reset();
  }

  auto job = std::make_shared<UpdateJob>();
  job->state = state_;
  job->window = app.webview_window(call.webview);
  job->rid = rid;
  job->update = std::move(update);
  job->download = download;
  job->run_installer = run_installer;
  job->package = std::move(package);
  // The fallback holds `app` by reference, so the App must outlive the job.
  job->exit = options_.exit ? options_.exit : [&app](int code) { app.exit(code); };

  // Carries the outcome of run from the worker function to the completion callback, whose own
  // result has no value to hold it.
  auto ending = std::make_shared<bool>(false);
  Responder responder = call.responder;
  Runtime::get().spawn_blocking(
      [job, ending]() -> Result<void> {
        auto ended = job->run();
        if (!ended) return ended.error();
        *ending = *ended;
        return success();
      },
      [responder, ending](const Result<void>& done) {
        // By now run has returned and released the service, so the page may try again as soon as
        // it gets the rejection.
        if (!done) return responder.reject(done.message());
        // Once the installer runs the program is ending: the page gets no
        // answer, so it cannot restart the old version in the meantime.
        if (*ending) return responder.park();
        responder.resolve(nullptr);
      });
}

}  // namespace webshell
