// Where the page may touch files: the grant's file scope over the base
// folders as they were when the program started. A path is taken only when it
// is absolute; it is normalised (so ".." cannot climb out), every link in it
// is resolved, and the resolved path must lie inside the scope, deny patterns
// first. Nothing the page writes changes its own scope while the program runs.
//
// The user's own folders (home, desktop, documents) admit only what the user
// picked in the shell's file dialog during this run: the page never writes the
// start-up files of the user's shell or desktop on its own.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/core/app.hpp"
#include "webshell/core/permissions.hpp"

namespace webshell {

// A path the scope admitted: where it really is, and the real folder of the
// scope entry that admitted it, which the path is opened beneath.
struct ScopedPath {
  std::filesystem::path path;
  std::filesystem::path root;
};

class FileScope {
 public:
  // `denied` are literal paths refused with everything below them, whatever
  // the grant admits (the instance lock folder, say).
  FileScope(Scope scope, BaseFolders folders, std::vector<std::string> denied = {});

  // The scope of the application's file service, fixed when it started; an
  // application without one gets a scope that admits nothing.
  static std::shared_ptr<FileScope> of(App& app);
  // The grant's file scope over the base folders of the environment now.
  static std::shared_ptr<FileScope> at_start(const App& app);

  // Folders whose allow patterns admit only paths the user picked.
  static const std::set<std::string>& picked_only_folders();

  // The user picked `path` in a file dialog: it is admitted from now on,
  // exactly that path, where the grant names its folder.
  void add_picked(std::string_view path);

  // The real path to operate on. Callers open it beneath its root without
  // following links, so a link put there after the check is refused.
  [[nodiscard]] Result<ScopedPath> resolve(std::string_view path) const;

  [[nodiscard]] const BaseFolders& folders() const { return folders_; }

 private:
  // The real folder of the entry that admits `real`, or nothing.
  [[nodiscard]] std::optional<std::string> admitting_root(const std::string& real) const;

  Scope scope_;
  BaseFolders folders_;
  BaseFolders real_folders_;
  std::vector<std::string> denied_;  // real paths
  mutable std::mutex mutex_;
  std::set<std::string> picked_;  // real paths
};

// The real path of `path`'s nearest existing ancestor with the rest appended.
Result<std::filesystem::path> real_path_of_nearest_ancestor(const std::filesystem::path& path);

// "/a/./b/../c/" -> "/a/c"
std::string normalise_absolute(std::string_view path);

}  // namespace webshell
