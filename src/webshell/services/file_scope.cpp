#include "webshell/services/file_scope.hpp"

#include <system_error>

#include "webshell/services/base_folders.hpp"

namespace webshell {

namespace fs = std::filesystem;

std::string normalise_absolute(std::string_view path) {
  std::string normal = fs::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

Result<fs::path> real_path_of_nearest_ancestor(const fs::path& path) {
  fs::path existing = path;
  fs::path rest;
  while (true) {
    std::error_code error;
    fs::path real = fs::canonical(existing, error);
    if (!error) return rest.empty() ? real : real / rest;
    // A missing component (or a dangling link) ends the existing part; any
    // other failure, such as a folder we may not enter, is the caller's error.
    if (error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
      return make_error("cannot resolve " + existing.string() + ": " + error.message());
    }
    if (!existing.has_relative_path()) return make_error("cannot resolve " + path.string() + ": " + error.message());
    rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = existing.parent_path();
  }
}

FileScope::FileScope(Scope scope, BaseFolders folders) : scope_(std::move(scope)), folders_(std::move(folders)) {
  for (const auto& [name, folder] : folders_) {
    auto real = real_path_of_nearest_ancestor(folder);
    real_folders_[name] = real ? real->string() : folder;
  }
}

FileScope FileScope::of(const App& app) {
  const auto& scopes = app.manifest().grant.scopes;
  const auto found = scopes.find("fs");
  return FileScope(found == scopes.end() ? Scope{} : found->second,
                   base_folders_from_environment(app.manifest().identifier));
}

Result<fs::path> FileScope::resolve(std::string_view path) const {
  if (path.find('\0') != std::string_view::npos) return make_error("invalid path: it holds a NUL character");
  if (!path.starts_with('/')) return make_error("path not allowed, it must be absolute: " + std::string(path));
  const std::string normal = normalise_absolute(path);
  const auto refused = [&] { return make_error("path not allowed by the file scope: " + std::string(path)); };
  if (!path_in_scope(scope_, folders_, normal)) return refused();
  auto real = real_path_of_nearest_ancestor(normal);
  if (!real) return real.error();
  if (!path_in_scope(scope_, real_folders_, real->string())) return refused();
  return real;
}

}  // namespace webshell
