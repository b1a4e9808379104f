#include "webshell/services/fs_service.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <random>

#include "webshell/core/unique_fd.hpp"
#include "webshell/services/base64.hpp"
#include "webshell/services/base_folders.hpp"
#include "webshell/services/beneath.hpp"
#include "webshell/services/file_scope.hpp"
#include "webshell/services/service_support.hpp"

namespace webshell {

namespace fs = std::filesystem;
using namespace service_support;

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string failure(const std::string& what, const fs::path& path, int code = errno) {
  return what + " " + path.string() + ": " + std::strerror(code);
}

// Links in the last component are refused (ELOOP); FIFOs and devices never block the pool.
constexpr int kNoSurprises = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

std::string leaf_of(const fs::path& path) { return path.filename().string(); }

// The folder of `target`, opened beneath its root; a folder that is missing
// fails as `what` on the target itself.
Result<UniqueFd> parent_for(const ScopedPath& target, const std::string& what) {
  int code = 0;
  auto parent = beneath::open_parent(target, &code);
  if (!parent && !beneath::blocked_by_link(code)) return make_error(failure(what, target.path, code));
  return parent;
}

Result<UniqueFd> open_regular(const ScopedPath& target, int flags, mode_t mode = 0) {
  auto parent = parent_for(target, "cannot open");
  if (!parent) return parent.error();
  UniqueFd fd(::openat(parent->get(), leaf_of(target.path).c_str(), flags | kNoSurprises, mode));
  if (!fd) return make_error(failure(errno == ELOOP ? "refusing to follow a link at" : "cannot open", target.path));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return make_error(failure("cannot read", target.path));
  if (!S_ISREG(info.st_mode)) return make_error("not a regular file: " + target.path.string());
  return fd;
}

Result<void> write_all(int fd, std::span<const std::uint8_t> bytes, const fs::path& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return make_error(failure("cannot write", path));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return success();
}

Result<std::string> read_all(int fd, const fs::path& path) {
  std::string out;
  char buffer[kReadChunk];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_error(failure("cannot read", path));
    }
    if (got == 0) return out;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

// Replaces the file in one step: the bytes go to a fresh file beside it,
// which is renamed over the old one only once written whole, so a failed
// write leaves the old file as it was. Everything happens inside the one
// folder opened beneath the scope.
Result<void> replace_file(const ScopedPath& target, std::span<const std::uint8_t> bytes) {
  auto parent = parent_for(target, "cannot write");
  if (!parent) return parent.error();
  const int folder = parent->get();
  const std::string leaf = leaf_of(target.path);
  struct stat old {};
  const bool existed = ::fstatat(folder, leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (existed && S_ISLNK(old.st_mode)) return make_error("refusing to follow a link at " + target.path.string());
  if (existed && !S_ISREG(old.st_mode)) return make_error("not a regular file: " + target.path.string());

  std::random_device random;
  UniqueFd fd;
  std::string temporary;
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    temporary = "." + leaf + "." + std::to_string(random()) + ".part";
    fd = UniqueFd(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | kNoSurprises, 0666));
    if (!fd && errno != EEXIST) return make_error(failure("cannot write", target.path));
  }
  if (!fd) return make_error(failure("cannot write", target.path));
  const auto remove_temporary = [&] { ::unlinkat(folder, temporary.c_str(), 0); };
  if (existed && ::fchmod(fd.get(), old.st_mode & 07777) != 0) {
    const int code = errno;
    remove_temporary();
    return make_error(failure("cannot write", target.path, code));
  }
  if (auto written = write_all(fd.get(), bytes, target.path); !written) {
    remove_temporary();
    return written;
  }
  if (fd.close() != 0 || ::renameat(folder, temporary.c_str(), folder, leaf.c_str()) != 0) {
    const int code = errno;
    remove_temporary();
    return make_error(failure("cannot write", target.path, code));
  }
  return success();
}

Result<void> make_folders(const ScopedPath& target, bool recursive) {
  if (recursive) return beneath::make_folders(target);
  auto parent = parent_for(target, "cannot create the folder");
  if (!parent) return parent.error();
  if (::mkdirat(parent->get(), leaf_of(target.path).c_str(), 0777) != 0) {
    return make_error(failure("cannot create the folder", target.path));
  }
  return success();
}

Result<std::vector<std::uint8_t>> data_arg(const Invocation& call, const std::string& operation) {
  auto text = required_text(call, "data", operation);
  if (!text) return make_error(invalid_arg("data", operation, "the bytes as base64 text"));
  return base64::decode(*text);
}

Result<std::uint64_t> rid_arg(const Invocation& call, const std::string& operation) {
  return resource_id(call, "rid", operation, "a resource id");
}

// The open(2) flags of the page's open options.
Result<int> open_flags(const Invocation& call) {
  const auto options = call.args.find("options");
  if (options != call.args.end() && !options->is_null() && !options->is_object()) {
    return make_error(invalid_arg("options", "open", "an object"));
  }
  const auto flag = [&](const char* key) -> Result<bool> {
    if (options == call.args.end() || options->is_null() || !options->contains(key)) return false;
    const auto& value = options->at(key);
    if (!value.is_boolean()) return make_error(invalid_arg(std::string("options.") + key, "open", "true or false"));
    return value.get<bool>();
  };
  bool reads = false, writes_in_place = false, appends = false, truncates = false, creates = false, creates_new = false;
  for (auto [key, target] :
       {std::pair{"read", &reads}, std::pair{"write", &writes_in_place}, std::pair{"append", &appends},
        std::pair{"truncate", &truncates}, std::pair{"create", &creates}, std::pair{"createNew", &creates_new}}) {
    auto value = flag(key);
    if (!value) return value.error();
    *target = *value;
  }
  const bool writes = writes_in_place || appends;
  if ((truncates || creates || creates_new) && !writes) {
    return make_error("invalid args `options` for command `open`: create and truncate need write or append");
  }
  if (truncates && appends) return make_error("invalid args `options` for command `open`: append cannot truncate");
  int flags = writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (appends) flags |= O_APPEND;
  if (truncates) flags |= O_TRUNC;
  if (creates_new) {
    flags |= O_CREAT | O_EXCL;
  } else if (creates) {
    flags |= O_CREAT;
  }
  return flags;
}

}  // namespace

// An open file, or a text file being read line by line.
struct FsHandle {
  std::mutex mutex;
  UniqueFd fd;
  fs::path path;
  bool lines = false;
  bool at_end = false;
  std::string pending;  // read but not yet handed out as lines
};

struct FsResources {
  mutable std::mutex mutex;
  std::uint64_t next = 1;
  std::map<std::uint64_t, std::shared_ptr<FsHandle>> open;

  Result<std::uint64_t> add(std::shared_ptr<FsHandle> handle) {
    std::lock_guard lock(mutex);
    if (open.size() >= FsService::kMaxOpenResources) return make_error("too many open files; close some first");
    const std::uint64_t rid = next++;
    open.emplace(rid, std::move(handle));
    return rid;
  }
  Result<std::shared_ptr<FsHandle>> find(std::uint64_t rid, bool lines) {
    std::lock_guard lock(mutex);
    auto found = open.find(rid);
    if (found == open.end() || found->second->lines != lines) {
      return make_error("no " + std::string(lines ? "line reader" : "open file") + " with id " + std::to_string(rid));
    }
    return found->second;
  }
  bool remove(std::uint64_t rid) {
    std::lock_guard lock(mutex);
    return open.erase(rid) > 0;
  }
};

namespace {

struct Request {
  const Invocation& call;
  const std::string& operation;
  const FileScope& scope;
  FsResources& resources;

  [[nodiscard]] Result<ScopedPath> path() const {
    auto text = required_text(call, "path", operation);
    if (!text) return text.error();
    return scope.resolve(*text);
  }
};

Result<Json> exists_at(const Request& request) {
  auto path = request.path();
  if (!path) return path.error();
  int code = 0;
  auto parent = beneath::open_parent(*path, &code);
  if (!parent) {
    if (code == ENOENT || code == ENOTDIR) return Json(false);
    return parent.error();
  }
  struct stat info {};
  if (::fstatat(parent->get(), leaf_of(path->path).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return Json(true);
  if (errno == ENOENT || errno == ENOTDIR) return Json(false);
  return make_error(failure("cannot look at", path->path));
}

Result<Json> make_dir(const Request& request) {
  auto recursive = optional_bool(request.call, "recursive", request.operation);
  if (!recursive) return recursive.error();
  auto path = request.path();
  if (!path) return path.error();
  if (auto made = make_folders(*path, recursive->value_or(false)); !made) return made.error();
  return Json(nullptr);
}

Result<std::string> read_whole(const Request& request) {
  auto path = request.path();
  if (!path) return path.error();
  auto fd = open_regular(*path, O_RDONLY);
  if (!fd) return fd.error();
  return read_all(fd->get(), path->path);
}

Result<Json> read_bytes(const Request& request) {
  auto content = read_whole(request);
  if (!content) return content.error();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(content->data());
  return Json(base64::encode({bytes, content->size()}));
}

Result<Json> read_text(const Request& request) {
  auto content = read_whole(request);
  if (!content) return content.error();
  if (!is_utf8(*content)) return make_error("the file is not UTF-8 text");
  return Json(std::move(*content));
}

Result<Json> list_dir(const Request& request) {
  auto scoped = request.path();
  if (!scoped) return scoped.error();
  const fs::path* path = &scoped->path;
  auto parent = beneath::open_parent(*scoped);
  if (!parent) return parent.error();
  UniqueFd fd(::openat(parent->get(), path->filename() == "" ? "." : path->filename().c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return make_error(failure("cannot read the folder", *path));
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd.get()));
  if (!dir) return make_error(failure("cannot read the folder", *path));
  const int dir_fd = fd.release();  // the stream owns it now
  std::vector<Json> entries;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISDIR(info.st_mode)   ? DT_DIR
               : S_ISREG(info.st_mode) ? DT_REG
               : S_ISLNK(info.st_mode) ? DT_LNK
                                       : DT_UNKNOWN;
      }
    }
    entries.push_back(Json{{"name", readable_text(name)},
                           {"isDirectory", type == DT_DIR},
                           {"isFile", type == DT_REG},
                           {"isSymlink", type == DT_LNK}});
  }
  if (errno != 0) return make_error(failure("cannot read the folder", *path));
  std::sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
    return a["name"].get_ref<const std::string&>() < b["name"].get_ref<const std::string&>();
  });
  return Json(std::move(entries));
}

Result<Json> write_whole_file(const Request& request) {
  auto append = optional_bool(request.call, "append", request.operation);
  if (!append) return append.error();
  // The data is checked before anything on disk changes.
  auto bytes = data_arg(request.call, request.operation);
  if (!bytes) return bytes.error();
  auto path = request.path();
  if (!path) return path.error();
  if (!append->value_or(false)) {
    if (auto written = replace_file(*path, *bytes); !written) return written.error();
    return Json(nullptr);
  }
  auto fd = open_regular(*path, O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (!fd) return fd.error();
  if (auto written = write_all(fd->get(), *bytes, path->path); !written) return written.error();
  if (fd->close() != 0) return make_error(failure("cannot write", path->path));
  return Json(nullptr);
}

// Opens the request's path and keeps it as a resource; answers its id.
Result<Json> keep_open(const Request& request, int flags, bool lines) {
  auto path = request.path();
  if (!path) return path.error();
  auto fd = open_regular(*path, flags, 0666);
  if (!fd) return fd.error();
  auto handle = std::make_shared<FsHandle>();
  handle->fd = std::move(*fd);
  handle->path = std::move(path->path);
  handle->lines = lines;
  auto rid = request.resources.add(std::move(handle));
  if (!rid) return rid.error();
  return Json(*rid);
}

Result<Json> open_file(const Request& request) {
  auto flags = open_flags(request.call);
  if (!flags) return flags.error();
  return keep_open(request, *flags, false);
}

Result<Json> write_open_file(const Request& request) {
  auto rid = rid_arg(request.call, request.operation);
  if (!rid) return rid.error();
  auto bytes = data_arg(request.call, request.operation);
  if (!bytes) return bytes.error();
  auto handle = request.resources.find(*rid, false);
  if (!handle) return handle.error();
  std::lock_guard lock((*handle)->mutex);
  if (auto written = write_all((*handle)->fd.get(), *bytes, (*handle)->path); !written) return written.error();
  return Json(bytes->size());
}

Result<Json> open_line_reader(const Request& request) { return keep_open(request, O_RDONLY, true); }

// One line, without its line break: {line, done: false}; at the end
// {line: null, done: true}, and the reader is dropped.
Result<Json> next_line(const Request& request) {
  auto rid = rid_arg(request.call, request.operation);
  if (!rid) return rid.error();
  auto found = request.resources.find(*rid, true);
  if (!found) return found.error();
  FsHandle& handle = **found;
  std::lock_guard lock(handle.mutex);
  const auto line_of = [](std::string line) -> Result<Json> {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!is_utf8(line)) return make_error("the file is not UTF-8 text");
    return Json{{"line", std::move(line)}, {"done", false}};
  };
  while (true) {
    if (const auto newline = handle.pending.find('\n'); newline != std::string::npos) {
      std::string line = handle.pending.substr(0, newline);
      handle.pending.erase(0, newline + 1);
      return line_of(std::move(line));
    }
    if (handle.at_end) {
      if (!handle.pending.empty()) return line_of(std::exchange(handle.pending, {}));
      request.resources.remove(*rid);
      return Json{{"line", nullptr}, {"done", true}};
    }
    char buffer[kReadChunk];
    const ssize_t got = ::read(handle.fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_error(failure("cannot read", handle.path));
    }
    if (got == 0) {
      handle.at_end = true;
    } else {
      handle.pending.append(buffer, static_cast<std::size_t>(got));
    }
  }
}

}  // namespace

FsService::FsService() : resources_(std::make_shared<FsResources>()) {}

Result<void> FsService::initialise(App& app) {
  // The base folders are read once, now: nothing the page writes later
  // (user-dirs.dirs, say) changes where it may go.
  scope_ = FileScope::at_start(app);
  return success();
}

bool FsService::close_resource(std::uint64_t rid) { return resources_->remove(rid); }

std::size_t FsService::open_resources() const {
  std::lock_guard lock(resources_->mutex);
  return resources_->open.size();
}

void FsService::invoke(App& app, const std::string& operation, const Invocation& call) {
  // Asked by the path and resources modules, never by the page itself (neither
  // is in the table): a base folder, optionally with a relative path below it.
  if (operation == "resolve_directory") return resolve_directory(app, call);
  // Asked by the resources module: the page is done with an open file or reader.
  if (operation == "close") {
    const auto rid = rid_arg(call, "close");
    if (!rid) return call.responder.reject(rid.message());
    if (!close_resource(*rid)) return call.responder.reject("no open resource with that id");
    return call.responder.resolve(nullptr);
  }

  TableService::invoke(app, operation, call);
}

// The file work runs on the blocking pool; the scope is taken now, on the calling thread.
template <auto Run>
void FsService::on_blocking_pool(FsService& service, App& /*app*/, const std::string& operation,
                                 const Invocation& call) {
  answer_from_blocking_pool(call, [call, operation, scope = service.scope_, resources = service.resources_]() {
    if (!scope) return Result<Json>(make_error("the file service has not started"));
    return Run(Request{call, operation, *scope, *resources});
  });
}

void FsService::resolve_directory(const App& app, const Invocation& call) {
  const std::string operation = "resolve_directory";
  auto directory = required_text(call, "directory", operation);
  if (!directory) return call.responder.reject(directory.message());
  auto below = optional_text(call, "path", operation);
  if (!below) return call.responder.reject(below.message());
  (void)app;
  if (!scope_) return call.responder.reject("the file service has not started");
  const auto& folders = scope_->folders();
  const auto found = folders.find(*directory);
  if (found == folders.end()) {
    std::string names;
    for (const auto& name : base_folder_names()) names += (names.empty() ? "" : ", ") + name;
    return call.responder.reject("unknown base folder " + *directory + "; known: " + names);
  }
  if (auto refused = scope_->refusal(*directory)) return call.responder.reject(*refused);
  if (!below.value()) return answer(call, Result<Json>(found->second));
  if (below.value()->starts_with('/')) {
    return call.responder.reject(invalid_arg("path", operation, "a path relative to the folder"));
  }
  answer(call, Result<Json>(folders::normalise_absolute(found->second + "/" + *below.value())));
}

// Read and write each have a set of their own; the default set is empty.
std::span<const Operation<FsService>> FsService::operations() {
  using Self = FsService;
  constexpr auto No = InDefaultSet::No;
  static constexpr Operation<Self> table[] = {
      {"exists", &on_blocking_pool<&exists_at>, No, "allow-read"},
      {"mkdir", &on_blocking_pool<&make_dir>, No, "allow-write"},
      {"open", &on_blocking_pool<&open_file>, No, "allow-read"},
      {"read_dir", &on_blocking_pool<&list_dir>, No, "allow-read"},
      {"read_file", &on_blocking_pool<&read_bytes>, No, "allow-read"},
      {"read_text_file", &on_blocking_pool<&read_text>, No, "allow-read"},
      {"read_text_file_lines", &on_blocking_pool<&open_line_reader>, No, "allow-read"},
      {"read_text_file_lines_next", &on_blocking_pool<&next_line>, No, "allow-read"},
      {"write", &on_blocking_pool<&write_open_file>, No, "allow-write"},
      {"write_file", &on_blocking_pool<&write_whole_file>, No, "allow-write"},
      {"write_text_file", nullptr, No},
      {"remove", nullptr, No},
      {"rename", nullptr, No},
      {"copy_file", nullptr, No},
      {"truncate", nullptr, No},
      {"stat", nullptr, No},
      {"lstat", nullptr, No},
      {"fstat", nullptr, No},
      {"seek", nullptr, No},
      {"create", nullptr, No},
      {"watch", nullptr, No},
      {"unwatch", nullptr, No},
  };
  return table;
}

}  // namespace webshell
