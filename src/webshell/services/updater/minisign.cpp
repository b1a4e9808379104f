/*
 * Reads minisign public keys and signature files and checks packages against them with libsodium.
 * verify_with holds the common steps and leaves the message check to a callback, since the message
 * may be bytes in memory or a file on disk. verify_package goes through verify_signature for
 * bytes; verify_package_file uses the file's streamed digest or maps the file. Both build a
 * VerifiedPackage only after the signature and its trusted comment have passed. signed_version
 * then picks the version out of such a comment.
 */
#include "webshell/services/updater/minisign.hpp"

#include <sodium.h>
#include <sys/mman.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace webshell::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kAlgorithmSize = 2;
constexpr std::size_t kKeyIdSize = 8;
// With libsodium's sizes a key blob is 2 + 8 + 32 = 42 bytes and a signature blob 2 + 8 + 64 = 74.
constexpr std::size_t kPublicKeyBlobSize = kAlgorithmSize + kKeyIdSize + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSignatureBlobSize = kAlgorithmSize + kKeyIdSize + crypto_sign_BYTES;
constexpr std::size_t kPrehashSize = crypto_generichash_BYTES_MAX;  // BLAKE2b-512

bool sodium_ready() {
  static std::once_flag once;
  static bool ready = false;
  // sodium_init answers 1 when the library was already initialised, so every result from 0 up
  // counts as ready.
  std::call_once(once, [] { ready = sodium_init() >= 0; });
  return ready;
}

// Standard base64 with padding; the whole text must be consumed.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Room for the full groups plus one partial group: 8 characters get 9 bytes and decode to at
  // most 6.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are set to be ignored, so a line break inside the text is an error. Because an
  // end pointer is passed, libsodium may stop early and still report success; comparing it with
  // the end of the text catches trailing characters.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The lines are views into `text`, so its buffer must outlive them. A final newline adds no empty
// line: "a\nb\n" gives "a" and "b", while an empty line in the middle is kept.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string hex_id(std::span<const std::uint8_t, kKeyIdSize> id) {
  // minisign prints the id as a little-endian 64-bit number, without leading zeros.
  unsigned long long number = 0;
  // Runs from the last byte to the first, which makes the last byte the most significant: 09 90 96
  // A8 A7 36 64 9D prints as 9D6436A7A8969009.
  for (std::size_t i = kKeyIdSize; i-- > 0;) number = (number << 8) | id[i];
  char digits[17];
  std::snprintf(digits, sizeof digits, "%llX", number);
  return digits;
}

}  // namespace

// The text is base64 twice over: the outer layer wraps the whole key file, and the second line of
// that file is base64 again. Lines after the second are ignored.
Result<PublicKey> PublicKey::from_base64_file(std::string_view text) {
  const auto file = decode_base64(text);
  if (!file) return make_error("the update public key is not valid base64");
  const std::string_view content(reinterpret_cast<const char*>(file->data()), file->size());
  const auto lines = lines_of(content);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return make_error("the update public key is not a minisign public-key file");
  }
  const auto blob = decode_base64(lines[1]);
  if (!blob) return make_error("the update public key's key line is not valid base64");
  // The length is tested first, so the two algorithm bytes exist when they are read and the copies
  // below stay inside the blob.
  if (blob->size() != kPublicKeyBlobSize || (*blob)[0] != 'E' || (*blob)[1] != 'd') {
    return make_error("the update public key is not a minisign Ed25519 key");
  }
  PublicKey key;
  // Bytes 2 to 9 of the blob are the key id and bytes 10 to 41 the key.
  std::copy_n(blob->begin() + kAlgorithmSize, kKeyIdSize, key.key_id.begin());
  std::copy_n(blob->begin() + kAlgorithmSize + kKeyIdSize, key.key.size(), key.key.begin());
  return key;
}

std::string PublicKey::key_id_hex() const { return hex_id(key_id); }

namespace {

// Checks everything of a signature file but the message itself, which
// `message_ok` checks against the signature bytes (over the BLAKE2b-512 digest
// when `prehashed`).
Result<std::string> verify_with(std::string_view signature, const PublicKey& key,
                                const std::function<bool(const std::uint8_t* sig, bool prehashed)>& message_ok) {
  if (!sodium_ready()) return make_error("the signature library could not be initialised");
  const auto file = decode_base64(signature);
  if (!file) return make_error("the signature is not valid base64");
  const std::string_view content(reinterpret_cast<const char*>(file->data()), file->size());
  const auto lines = lines_of(content);
  // The four lines are the untrusted comment, the signature blob, the trusted comment and the
  // signature over that comment. The untrusted one is checked for its prefix only, as no signature
  // covers it.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return make_error("the signature is not a minisign signature file");
  }
  const auto blob = decode_base64(lines[1]);
  if (!blob) return make_error("the signature line is not valid base64");
  if (blob->size() != kSignatureBlobSize) return make_error("the signature line has the wrong length");
  // "Ed" signs the message itself and "ED" its digest; the callback has to know which, because the
  // same signature bytes fit only one of them.
  const bool legacy = (*blob)[0] == 'E' && (*blob)[1] == 'd';
  const bool prehashed = (*blob)[0] == 'E' && (*blob)[1] == 'D';
  if (!legacy && !prehashed) return make_error("the signature uses an unsupported algorithm");
  const std::span<const std::uint8_t, kKeyIdSize> signer_id(blob->data() + kAlgorithmSize, kKeyIdSize);
  // Comparing ids gives a message that names both keys. It proves nothing about the package; that
  // rests on the two signature checks below.
  if (!std::equal(signer_id.begin(), signer_id.end(), key.key_id.begin())) {
    return make_error("the signature was made with another key (key id " + hex_id(signer_id) + ", expected " +
                      key.key_id_hex() + ")");
  }
  // Points into `blob`, past the 10 bytes of algorithm and id, and is valid only while this
  // function runs.
  const std::uint8_t* sig = blob->data() + kAlgorithmSize + kKeyIdSize;

  const auto global = decode_base64(lines[3]);
  if (!global) return make_error("the trusted comment signature is not valid base64");
  if (global->size() != crypto_sign_BYTES) return make_error("the trusted comment signature has the wrong length");

  if (!message_ok(sig, prehashed)) return make_error("the signature does not match the package");

  // The trusted comment is signed together with the signature itself.
  const std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
  // The signed data is the 64 signature bytes followed by the comment without its prefix, so a
  // 30-character comment makes 94 bytes. This ties the comment to this signature: one taken from
  // another signature file does not verify.
  std::vector<std::uint8_t> signed_comment(sig, sig + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0) {
    return make_error("the signature's trusted comment does not verify");
  }
  // Copied out, because `trusted` is a view into the decoded file, which ends with this function.
  return std::string(trusted);
}

}  // namespace

Result<std::string> verify_signature(std::span<const std::uint8_t> message, std::string_view signature,
                                     const PublicKey& key) {
  return verify_with(signature, key, [&](const std::uint8_t* sig, bool prehashed) {
    if (prehashed) {
      std::array<std::uint8_t, kPrehashSize> digest{};
      // No key is passed, which gives the plain 64-byte BLAKE2b digest that prehashed signatures
      // are made over.
      crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
      return crypto_sign_verify_detached(sig, digest.data(), digest.size(), key.key.data()) == 0;
    }
    return crypto_sign_verify_detached(sig, message.data(), message.size(), key.key.data()) == 0;
  });
}

Result<VerifiedPackage> verify_package_file(std::shared_ptr<PackageFile> package, std::string_view signature,
                                            const PublicKey& key) {
  if (!package) return make_error("no package to verify");
  // Comes before the digest, size and descriptor are used below; a failure here ends the check
  // before the signature is looked at.
  if (auto finished = package->finish(); !finished) return finished.error();
  auto checked = verify_with(signature, key, [&](const std::uint8_t* sig, bool prehashed) {
    // A prehashed signature is checked against the digest made while the
    // package streamed in; an old-style one needs the whole file, which is
    // mapped rather than read into memory.
    if (prehashed) {
      const auto& digest = package->digest();
      return crypto_sign_verify_detached(sig, digest.data(), digest.size(), key.key.data()) == 0;
    }
    const std::size_t size = package->size();
    // mmap refuses a length of 0, so an empty package is checked as an empty message without a
    // mapping.
    if (size == 0) return crypto_sign_verify_detached(sig, nullptr, 0, key.key.data()) == 0;
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, package->fd(), 0);
    // A file that cannot be mapped counts as not matching, so it never becomes a VerifiedPackage.
    if (mapped == MAP_FAILED) return false;
    const bool ok =
        crypto_sign_verify_detached(sig, static_cast<const std::uint8_t*>(mapped), size, key.key.data()) == 0;
    ::munmap(mapped, size);
    return ok;
  });
  if (!checked) return checked.error();
  return VerifiedPackage(std::move(package), std::move(*checked));
}

Result<VerifiedPackage> verify_package(Bytes package, std::string_view signature, const PublicKey& key) {
  auto checked = verify_signature(package, signature, key);
  if (!checked) return checked.error();
  // The check only views the bytes, so they can be moved into the result without a copy once it
  // has passed.
  return VerifiedPackage(std::move(package), std::move(*checked));
}

// Walks the fields between tabs and spaces and answers the first `version:` field that has a
// value. For "timestamp:1\tversion:1.0.1" the first round drops 12 characters, the second matches
// and returns "1.0.1". A bare "version:" is passed over, as is the empty field between two
// separators.
std::optional<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view kField = "version:";
  while (!trusted_comment.empty()) {
    const std::size_t end = trusted_comment.find_first_of("\t ");
    const std::string_view field = trusted_comment.substr(0, end);
    if (field.starts_with(kField) && field.size() > kField.size()) return std::string(field.substr(kField.size()));
    if (end == std::string_view::npos) break;
    trusted_comment.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace webshell::updater
