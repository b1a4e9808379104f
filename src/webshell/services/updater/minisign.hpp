// minisign signatures (Ed25519 over the file, or over its BLAKE2b-512 digest
// for prehashed ones), checked as `minisign -V` checks them.
#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "webshell/core/result.hpp"
#include "webshell/services/updater/http.hpp"
#include "webshell/services/updater/package_file.hpp"

namespace webshell::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};

  // From the base64 text of a minisign public-key file: an untrusted comment
  // line, then the key line.
  static Result<PublicKey> from_base64_file(std::string_view text);

  // The id as minisign prints it ("9D6436A7A8969009").
  [[nodiscard]] std::string key_id_hex() const;
};

// Package bytes whose signature has been checked. Only the verifier makes one,
// so nothing that takes a VerifiedPackage can run unchecked bytes.
// It holds either the bytes or the downloaded file they were streamed into.
class VerifiedPackage {
 public:
  [[nodiscard]] const Bytes& bytes() const { return bytes_; }
  [[nodiscard]] const std::shared_ptr<PackageFile>& file() const { return file_; }

 private:
  explicit VerifiedPackage(Bytes bytes) : bytes_(std::move(bytes)) {}
  explicit VerifiedPackage(std::shared_ptr<PackageFile> file) : file_(std::move(file)) {}
  friend Result<VerifiedPackage> verify_package(Bytes package, std::string_view signature, const PublicKey& key);
  friend Result<VerifiedPackage> verify_package_file(std::shared_ptr<PackageFile> package,
                                                     std::string_view signature, const PublicKey& key);

  Bytes bytes_;
  std::shared_ptr<PackageFile> file_;
};

// `signature` is the base64 text of a whole minisign signature file.
Result<void> verify_signature(std::span<const std::uint8_t> message, std::string_view signature, const PublicKey& key);

// Checks a downloaded package file; on failure the file is dropped with its folder.
Result<VerifiedPackage> verify_package_file(std::shared_ptr<PackageFile> package, std::string_view signature,
                                            const PublicKey& key);

// Checks `package` and hands it back as verified; on failure the bytes are dropped.
Result<VerifiedPackage> verify_package(Bytes package, std::string_view signature, const PublicKey& key);

}  // namespace webshell::updater
