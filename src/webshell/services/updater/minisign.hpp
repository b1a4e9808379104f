// minisign signatures (Ed25519 over the file, or over its BLAKE2b-512 digest
// for prehashed ones), checked as `minisign -V` checks them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "webshell/core/result.hpp"
#include "webshell/services/updater/http.hpp"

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
class VerifiedPackage {
 public:
  [[nodiscard]] const Bytes& bytes() const { return bytes_; }

 private:
  explicit VerifiedPackage(Bytes bytes) : bytes_(std::move(bytes)) {}
  friend Result<VerifiedPackage> verify_package(Bytes package, std::string_view signature, const PublicKey& key);

  Bytes bytes_;
};

// `signature` is the base64 text of a whole minisign signature file.
Result<void> verify_signature(std::span<const std::uint8_t> message, std::string_view signature, const PublicKey& key);

// Checks `package` and hands it back as verified; on failure the bytes are dropped.
Result<VerifiedPackage> verify_package(Bytes package, std::string_view signature, const PublicKey& key);

}  // namespace webshell::updater
