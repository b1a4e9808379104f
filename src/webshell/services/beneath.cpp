#include "webshell/services/beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace webshell::beneath {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kResolveFlags = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS;
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

std::string failure(const std::string& what, const fs::path& path, int code) {
  return what + " " + path.string() + ": " + std::strerror(code);
}

// Component by component with O_NOFOLLOW, for kernels without openat2.
int walk(int from, const fs::path& relative) {
  UniqueFd current(::fcntl(from, F_DUPFD_CLOEXEC, 0));
  if (!current) return -1;
  for (const auto& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      errno = EXDEV;
      return -1;
    }
    UniqueFd next(::openat(current.get(), name.c_str(), kFolderFlags));
    if (!next) return -1;
    current = std::move(next);
  }
  return current.release();
}

int open_beneath(int from, const fs::path& relative) {
  if (relative.empty() || relative == ".") return ::fcntl(from, F_DUPFD_CLOEXEC, 0);
  open_how how{};
  how.flags = static_cast<std::uint64_t>(kFolderFlags & ~O_NOFOLLOW);
  how.resolve = kResolveFlags;
  const long fd = ::syscall(SYS_openat2, from, relative.c_str(), &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  return walk(from, relative);
}

bool at_or_below(const fs::path& path, const fs::path& folder) {
  const std::string p = path.string(), f = folder.string();
  if (!p.starts_with(f)) return false;
  return p.size() == f.size() || f == "/" || p[f.size()] == '/';
}

}  // namespace

bool blocked_by_link(int code) { return code == ELOOP || code == EXDEV; }

Result<UniqueFd> open_folder(const fs::path& folder, const fs::path& root, int* code) {
  int ignored = 0;
  int& error = code != nullptr ? *code : ignored;
  const bool below = at_or_below(folder, root);
  const fs::path base = below ? root : fs::path("/");
  UniqueFd base_fd(::open("/", kFolderFlags));
  if (!base_fd) return make_error(failure("cannot open", "/", error = errno));
  if (base != "/") {
    // The root is a real path found at start; it is reached without links too.
    UniqueFd opened(open_beneath(base_fd.get(), base.relative_path()));
    if (!opened) {
      error = errno;
      return make_error(failure(blocked_by_link(error) ? "refusing to follow a link at" : "cannot open", base, error));
    }
    base_fd = std::move(opened);
  }
  UniqueFd fd(open_beneath(base_fd.get(), folder.lexically_relative(base)));
  if (!fd) {
    error = errno;
    return make_error(failure(blocked_by_link(error) ? "refusing to follow a link at" : "cannot open", folder, error));
  }
  return fd;
}

Result<UniqueFd> open_parent(const ScopedPath& target, int* code) {
  const fs::path parent = target.path.parent_path();
  // The root itself is opened from the folder above it.
  const fs::path root = target.path == target.root ? target.root.parent_path() : target.root;
  return open_folder(parent, root, code);
}

Result<void> make_folders(const ScopedPath& target) {
  // The outermost existing folder, then each missing one below it.
  std::vector<std::string> missing;
  fs::path existing = target.path;
  UniqueFd fd;
  while (true) {
    const fs::path root = at_or_below(existing, target.root) ? target.root : fs::path("/");
    int code = 0;
    auto opened = open_folder(existing, existing == root ? root.parent_path() : root, &code);
    if (opened) {
      fd = std::move(*opened);
      break;
    }
    if (code != ENOENT || existing == existing.root_path()) return opened.error();
    missing.push_back(existing.filename().string());
    existing = existing.parent_path();
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdirat(fd.get(), it->c_str(), 0777) != 0 && errno != EEXIST) {
      return make_error(failure("cannot create the folder", existing / *it, errno));
    }
    existing /= *it;
    UniqueFd next(::openat(fd.get(), it->c_str(), kFolderFlags));
    if (!next) {
      const int code = errno;
      return make_error(code == ELOOP || code == ENOTDIR ? "not a folder: " + existing.string()
                                                         : failure("cannot open", existing, code));
    }
    fd = std::move(next);
  }
  return success();
}

}  // namespace webshell::beneath
