// minisign signatures (Ed25519 over the file, or over its BLAKE2b-512 digest
// for prehashed ones), checked as `minisign -V` checks them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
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
  // The signature's trusted comment, signed with the package.
  [[nodiscard]] const std::string& trusted_comment() const { return trusted_comment_; }

 private:
  VerifiedPackage(Bytes bytes, std::string trusted_comment)
      : bytes_(std::move(bytes)), trusted_comment_(std::move(trusted_comment)) {}
  VerifiedPackage(std::shared_ptr<PackageFile> file, std::string trusted_comment)
      : file_(std::move(file)), trusted_comment_(std::move(trusted_comment)) {}
  friend Result<VerifiedPackage> verify_package(Bytes package, std::string_view signature, const PublicKey& key);
  friend Result<VerifiedPackage> verify_package_file(std::shared_ptr<PackageFile> package, std::string_view signature,
                                                     const PublicKey& key);

  Bytes bytes_;
  std::shared_ptr<PackageFile> file_;
  std::string trusted_comment_;
};

// The version a trusted comment names in its `version:` field
// ("timestamp:1700000000\tfile:quorvelle-1.0.1.exe\tversion:1.0.1"), or
// nothing when it names none.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// `signature` is the base64 text of a whole minisign signature file.
// Answers its trusted comment.
Result<std::string> verify_signature(std::span<const std::uint8_t> message, std::string_view signature,
                                     const PublicKey& key);

// Checks a downloaded package file; on failure the file is dropped with its folder.
Result<VerifiedPackage> verify_package_file(std::shared_ptr<PackageFile> package, std::string_view signature,
                                            const PublicKey& key);

// Checks `package` and hands it back as verified; on failure the bytes are dropped.
Result<VerifiedPackage> verify_package(Bytes package, std::string_view signature, const PublicKey& key);

}  // namespace webshell::updater
