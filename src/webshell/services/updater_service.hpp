// Signed self-updates for the page, over the updater engine: `check` asks the
// feed named in the manifest; `download`, `install` and
// `download_and_install` take the update a check offered (by its `rid`).
// While downloading, the calling window hears "updater://download-progress"
// {rid, chunkLength, downloaded, contentLength}. Nothing downloaded runs
// before its signature verifies; once the installer runs the program ends
// with exit code 0.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/core/operations.hpp"

namespace webshell {

inline constexpr const char* kDownloadProgressEvent = "updater://download-progress";

struct UpdaterState;

class UpdaterService final : public TableService<UpdaterService> {
 public:
  static constexpr std::string_view kName = "updater";
  static std::span<const Operation<UpdaterService>> operations();

  struct Options {
    std::function<void(int)> exit;                         // default: App::exit
    std::optional<std::vector<std::string>> program_args;  // default: this process's own arguments
    std::filesystem::path temp_root;                       // where the installer is written; default: the system's
  };

  UpdaterService();
  explicit UpdaterService(Options options);
  Result<void> initialise(App& app) override;
  void invoke(App& app, const std::string& operation, const Invocation& call) override;

 private:
  void check(const Invocation& call);
  void fetch_and_install(App& app, const std::string& operation, const Invocation& call, bool download,
                         bool run_installer);

  Options options_;
  std::shared_ptr<UpdaterState> state_;
};

}  // namespace webshell
