// Where the page may touch files: the grant's file scope over this moment's
// base folders. A path is taken only when it is absolute; it is normalised
// (so ".." cannot climb out), the real folder of its nearest existing
// ancestor is found (so a symbolic link cannot lead out), and both the
// normalised and the real path must lie inside the scope, deny patterns first.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "webshell/core/app.hpp"
#include "webshell/core/permissions.hpp"

namespace webshell {

class FileScope {
 public:
  FileScope(Scope scope, BaseFolders folders);
  // The grant's scope of the file service and the base folders of the
  // application's identifier, read from the environment now.
  static FileScope of(const App& app);

  // The real path to operate on. Callers open its last component without
  // following links, so a link put there after the check is refused too.
  [[nodiscard]] Result<std::filesystem::path> resolve(std::string_view path) const;

  [[nodiscard]] const BaseFolders& folders() const { return folders_; }

 private:
  Scope scope_;
  BaseFolders folders_;
  BaseFolders real_folders_;
};

// The real path of `path`'s nearest existing ancestor with the rest appended.
Result<std::filesystem::path> real_path_of_nearest_ancestor(const std::filesystem::path& path);

// "/a/./b/../c/" -> "/a/c"
std::string normalise_absolute(std::string_view path);

}  // namespace webshell
