// A downloaded package on its way to verification: written to a file in a
// private temporary folder as it arrives and hashed on the way (BLAKE2b-512,
// what prehashed minisign signatures sign), so a package is never held whole
// in memory. The folder goes away with the object unless the installer runs
// from it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "webshell/core/result.hpp"
#include "webshell/core/unique_fd.hpp"

namespace webshell::updater {

class PackageFile {
 public:
  static constexpr std::size_t kDigestSize = 64;
  using Digest = std::array<std::uint8_t, kDigestSize>;

  // A new empty file in a fresh 0700 folder below `temp_root` (the system's temporary folder when empty).
  static Result<std::unique_ptr<PackageFile>> create(const std::filesystem::path& temp_root);
  ~PackageFile();
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;

  Result<void> append(std::span<const std::uint8_t> bytes);
  // Ends the writing: the digest is final and the bytes are on disk.
  Result<void> finish();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::uint64_t size() const { return size_; }
  [[nodiscard]] const Digest& digest() const { return digest_; }
  [[nodiscard]] int fd() const { return fd_.get(); }
  // The first bytes of the file, for telling what kind of file it is.
  [[nodiscard]] std::vector<std::uint8_t> head(std::size_t count) const;
  // Makes the file executable by its owner and closes it, ready to run.
  Result<void> seal();
  // Leaves the folder in place (the installer runs from it).
  void keep() { kept_ = true; }

 private:
  struct Hash;
  PackageFile(std::filesystem::path folder, std::filesystem::path path, UniqueFd fd);

  std::filesystem::path folder_, path_;
  UniqueFd fd_;
  std::unique_ptr<Hash> hash_;
  std::uint64_t size_ = 0;
  Digest digest_{};
  bool finished_ = false, kept_ = false;
};

}  // namespace webshell::updater
