/*
 * Streams a package into a file inside its own temporary folder and hashes the same bytes as they
 * pass. The calls run in the order create, append for each piece, finish, then seal. The digest
 * stays all zeros until finish has run, and append is refused from then on. The object owns the
 * folder and its destructor deletes it, unless keep was called before.
 */
#include "webshell/services/updater/package_file.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "webshell/core/folders.hpp"

namespace webshell::updater {

namespace fs = std::filesystem;

namespace {

std::string system_error(std::string_view what, int code) {
  return std::string(what) + ": " + std::strerror(code) + " (errno " + std::to_string(code) + ")";
}

fs::path temp_root_or_system(const fs::path& temp_root) {
  if (!temp_root.empty()) return temp_root;
  return folders::system_temp_folder();
}

}  // namespace

struct PackageFile::Hash {
  crypto_generichash_state state{};
};

PackageFile::PackageFile(fs::path folder, fs::path path, UniqueFd fd)
    : folder_(std::move(folder)), path_(std::move(path)), fd_(std::move(fd)), hash_(std::make_unique<Hash>()) {
  crypto_generichash_init(&hash_->state, nullptr, 0, kDigestSize);
}

PackageFile::~PackageFile() {
  if (kept_) return;
  fd_.reset();
  std::error_code ignored;
  // The error_code overload reports a failed removal through `ignored` instead of throwing a
  // filesystem error out of the destructor.
  fs::remove_all(folder_, ignored);
}

Result<std::unique_ptr<PackageFile>> PackageFile::create(const fs::path& temp_root) {
  // sodium_init returns 1 when the library is already set up, so only a negative value is a
  // failure. It has to run before the constructor starts the hash.
  if (sodium_init() < 0) return make_error("the signature library could not be initialised");
  // mkdtemp overwrites the six X characters in place, so this must be a writable string, and it
  // holds the real folder name afterwards.
  std::string folder = (temp_root_or_system(temp_root) / "webshell-update-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {  // mkdtemp makes the folder 0700
    return make_error(system_error("the download folder could not be made", errno));
  }
  std::string path = (fs::path(folder) / "installer-XXXXXX").string();
  // Close-on-exec keeps a writable descriptor out of every child, so the
  // installer never meets "text file busy".
  UniqueFd fd(::mkostemp(path.data(), O_CLOEXEC));
  if (!fd) {
    // errno is saved first because remove_all makes system calls that can overwrite it.
    const int code = errno;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return make_error(system_error("the download file could not be made", code));
  }
  return std::unique_ptr<PackageFile>(new PackageFile(folder, path, std::move(fd)));
}

Result<void> PackageFile::append(std::span<const std::uint8_t> bytes) {
  if (finished_) return make_error("the package file is already complete");
  // Hash and size take the whole piece before the loop shrinks `bytes`. When a write fails they
  // are ahead of the file, so the package must be given up.
  crypto_generichash_update(&hash_->state, bytes.data(), bytes.size());
  size_ += bytes.size();
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return make_error(system_error("the package could not be written", errno));
    }
    // write may take only part of the data: if 6 of 10 bytes went out, the next round writes the
    // last 4.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return success();
}

Result<void> PackageFile::finish() {
  // The hash state can be finalised only once, so a repeated call returns before touching it.
  if (finished_) return success();
  crypto_generichash_final(&hash_->state, digest_.data(), digest_.size());
  finished_ = true;
  if (::fsync(fd_.get()) != 0) return make_error(system_error("the package could not be written", errno));
  return success();
}

std::vector<std::uint8_t> PackageFile::head(std::size_t count) const {
  std::vector<std::uint8_t> bytes(count);
  // pread leaves the file position alone, so later appends still go to the end. A short file gives
  // fewer bytes than asked for, and a failed read gives none.
  const ssize_t got = ::pread(fd_.get(), bytes.data(), count, 0);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

Result<void> PackageFile::seal() {
  // A closed descriptor means the file was sealed before. The mode is set through the descriptor,
  // so it has to happen before the close, and the close itself is checked because it can report a
  // late write error.
  if (!fd_) return success();
  if (::fchmod(fd_.get(), S_IRWXU) != 0) {
    return make_error(system_error("the installer could not be made executable", errno));
  }
  if (fd_.close() != 0) return make_error(system_error("the installer could not be written", errno));
  return success();
}

}  // namespace webshell::updater
