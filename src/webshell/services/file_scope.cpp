#include "webshell/services/file_scope.hpp"

#include <system_error>

#include "webshell/linux/instance_socket.hpp"
#include "webshell/services/base_folders.hpp"
#include "webshell/services/fs_service.hpp"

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

namespace {

std::string real_or_same(const std::string& path) {
  auto real = real_path_of_nearest_ancestor(normalise_absolute(path));
  return real ? normalise_absolute(real->string()) : normalise_absolute(path);
}

bool at_or_below(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

// "$HOME/**" -> "HOME"; a pattern without a base folder names none.
std::string folder_of(std::string_view pattern) {
  if (!pattern.starts_with('$')) return {};
  const auto slash = pattern.find('/');
  return std::string(pattern.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
}

}  // namespace

const std::set<std::string>& FileScope::picked_only_folders() {
  static const std::set<std::string> names{"HOME", "DESKTOP", "DOCUMENT"};
  return names;
}

FileScope::FileScope(Scope scope, BaseFolders folders, std::vector<std::string> denied)
    : scope_(std::move(scope)), folders_(std::move(folders)) {
  for (const auto& [name, folder] : folders_) real_folders_[name] = real_or_same(folder);
  for (const auto& path : denied) {
    if (!path.empty() && path.front() == '/') denied_.push_back(real_or_same(path));
  }
}

std::shared_ptr<FileScope> FileScope::of(App& app) {
  if (auto* files = app.service<FsService>(); files != nullptr && files->scope()) return files->scope();
  return std::make_shared<FileScope>(Scope{}, BaseFolders{});
}

std::shared_ptr<FileScope> FileScope::at_start(const App& app) {
  const auto& scopes = app.manifest().grant.scopes;
  const auto found = scopes.find("fs");
  const std::string& identifier = app.manifest().identifier;
  // The single-instance lock and socket: a page that could replace them
  // would make the next launch a second primary.
  std::vector<std::string> denied{desktop::fallback_runtime_folder(identifier)};
  if (auto runtime = desktop::runtime_folder_if_private(); !runtime.empty()) {
    denied.push_back(runtime + "/" + identifier + ".lock");
    denied.push_back(runtime + "/" + identifier + ".sock");
  }
  return std::make_shared<FileScope>(found == scopes.end() ? Scope{} : found->second,
                                     base_folders_from_environment(identifier), std::move(denied));
}

void FileScope::add_picked(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return;
  const std::string real = real_or_same(std::string(path));
  std::lock_guard lock(mutex_);
  picked_.insert(real);
}

std::optional<std::string> FileScope::admitting_root(const std::string& real) const {
  for (const auto& folder : denied_) {
    if (at_or_below(real, folder)) return std::nullopt;
  }
  for (const auto& pattern : scope_.deny) {
    if (path_in_scope(Scope{{pattern}, {}}, real_folders_, real)) return std::nullopt;
  }
  bool picked = false;
  {
    std::lock_guard lock(mutex_);
    picked = picked_.contains(real);
  }
  for (const auto& pattern : scope_.allow) {
    const std::string folder = folder_of(pattern);
    if (picked_only_folders().contains(folder) && !picked) continue;
    if (!path_in_scope(Scope{{pattern}, {}}, real_folders_, real)) continue;
    const auto root = real_folders_.find(folder);
    return root != real_folders_.end() ? root->second : std::string("/");
  }
  return std::nullopt;
}

Result<ScopedPath> FileScope::resolve(std::string_view path) const {
  if (path.find('\0') != std::string_view::npos) return make_error("invalid path: it holds a NUL character");
  if (!path.starts_with('/')) return make_error("path not allowed, it must be absolute: " + std::string(path));
  const std::string normal = normalise_absolute(path);
  // Allow and deny are decided on where the path leads, not on how it is written.
  for (const auto& pattern : scope_.deny) {
    if (path_in_scope(Scope{{pattern}, {}}, folders_, normal)) {
      return make_error("path not allowed by the file scope: " + std::string(path));
    }
  }
  auto real = real_path_of_nearest_ancestor(normal);
  if (!real) return real.error();
  const std::string real_text = normalise_absolute(real->string());
  auto root = admitting_root(real_text);
  if (!root) return make_error("path not allowed by the file scope: " + std::string(path));
  return ScopedPath{fs::path(real_text), fs::path(*root)};
}

}  // namespace webshell
