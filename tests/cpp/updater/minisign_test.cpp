/*
 * Checks package verification against the real minisign tool. Each signature case picks a signer
 * and a file, has minisign sign it, damages the signature text or its base64 form as the case
 * asks, and passes the result to verify_package() with the first key and the original package. The
 * verdict and a fragment of the error text are compared with the table, and minisign itself must
 * agree wherever the outer base64 is intact. Separate tests cover reading and rejecting public-key
 * files. The key pairs and packages are built once, on the first call to files().
 */
#include "webshell/services/updater/minisign.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "test_support.hpp"

namespace {

using updater_test::SigningKey;
using updater_test::TempDir;
using webshell::updater::PublicKey;

// Keys and packages are made once: minisign is the reference the verifier must agree with.
class MinisignFiles {
 public:
  MinisignFiles() : message_(dir_.path() / "package.bin"), other_message_(dir_.path() / "other.bin") {
    std::string bytes;
    // Yields 7, 138, 13 and so on; as 131 is odd, the sequence runs through all 256 byte values,
    // including NUL and line breaks, so text handling would corrupt it.
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
    updater_test::write_file(message_, bytes);
    // One extra byte at the end is the whole difference between the two packages.
    updater_test::write_file(other_message_, bytes + "!");
  }
  const SigningKey& key() const { return key_; }
  const SigningKey& other_key() const { return other_key_; }
  const std::filesystem::path& message() const { return message_; }
  const std::filesystem::path& other_message() const { return other_message_; }

 private:
  // Must stay ahead of the two paths, which are initialised from it in declaration order.
  TempDir dir_;
  SigningKey key_;
  SigningKey other_key_;
  std::filesystem::path message_;
  std::filesystem::path other_message_;
};

// Built on first use, so merely registering the case table runs no minisign. Later calls share the
// same keys and files.
const MinisignFiles& files() {
  static const auto instance = std::make_unique<MinisignFiles>();
  return *instance;
}

std::string replace_line(const std::string& file, std::size_t index, const std::string& line) {
  auto lines = updater_test::lines_of(file);
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Enums instead of references keep the case table free of files() calls.
enum class Signer { kKey, kOtherKey };
enum class Signed { kPackage, kOtherPackage };

struct SignatureCase {
  const char* name;
  Signer signer;
  bool legacy;
  Signed what;
  std::string (*edit_file)(const std::string&);    // on the signature file's text
  std::string (*edit_base64)(const std::string&);  // on the feed's base64 text
  // When set, a fragment that the error message must contain.
  const char* error;                               // nullptr: verifies
};

std::string unchanged(const std::string& text) { return text; }
// '!' is outside the base64 alphabet, so decoding fails before the file's lines matter.
std::string garble_base64(const std::string& b64) {
  std::string out = b64;
  out[0] = '!';
  return out;
}
// Padded base64 comes in groups of four characters; one fewer leaves the last group incomplete.
std::string cut_base64(const std::string& b64) { return b64.substr(0, b64.size() - 1); }
// Drops the trusted comment and its signature.
std::string first_two_lines(const std::string& file) {
  const auto lines = updater_test::lines_of(file);
  return lines[0] + "\n" + lines[1] + "\n";
}
// The outer base64 is made after this edit and stays valid, so the error has to come from the
// inner signature line.
std::string garble_signature_line(const std::string& file) {
  auto line = updater_test::lines_of(file)[1];
  line[10] = '*';
  return replace_line(file, 1, line);
}
// Removing a whole four-character group keeps the line decodable, so the length check is what
// rejects it.
std::string shorten_signature_line(const std::string& file) {
  const auto line = updater_test::lines_of(file)[1];
  return replace_line(file, 1, line.substr(0, line.size() - 4));  // still base64, 3 bytes short
}
// Character 40 holds the top six bits of byte 30 (40 * 6 / 8), beyond the 2 algorithm and 8 key-id
// bytes. The key still matches and the signature itself fails. The conditional guarantees a change
// even if the character was already 'A'.
std::string flip_signature_byte(const std::string& file) {
  auto line = updater_test::lines_of(file)[1];
  line[40] = line[40] == 'A' ? 'B' : 'A';
  return replace_line(file, 1, line);
}
// 'R' is 17 and 'Q' is 16 in base64, so just the first algorithm byte changes, from 'E' to 'A',
// and the key id is untouched.
std::string unknown_algorithm(const std::string& file) {
  auto line = updater_test::lines_of(file)[1];
  line[0] = 'Q';  // "RU"/"RW" → another two-byte algorithm tag
  return replace_line(file, 1, line);
}
// The package signature does not cover this line; the second signature, on the last line, does.
// The package check passes and the comment check must fail.
std::string change_trusted_comment(const std::string& file) {
  return replace_line(file, 2, "trusted comment: timestamp:0\tfile:forged");
}
// No signature covers the untrusted comment, so this can be caught by its missing prefix alone.
std::string drop_untrusted_prefix(const std::string& file) { return replace_line(file, 0, "comment: x"); }

const SignatureCase kSignatureCases[] = {
    {"Prehashed", Signer::kKey, false, Signed::kPackage, unchanged, unchanged, nullptr},
    {"Legacy", Signer::kKey, true, Signed::kPackage, unchanged, unchanged, nullptr},
    {"OtherKey", Signer::kOtherKey, false, Signed::kPackage, unchanged, unchanged, "made with another key"},
    {"OtherKeyLegacy", Signer::kOtherKey, true, Signed::kPackage, unchanged, unchanged, "made with another key"},
    {"OtherPackage", Signer::kKey, false, Signed::kOtherPackage, unchanged, unchanged, "does not match the package"},
    {"OtherPackageLegacy", Signer::kKey, true, Signed::kOtherPackage, unchanged, unchanged,
     "does not match the package"},
    {"GarbledBase64", Signer::kKey, false, Signed::kPackage, unchanged, garble_base64, "not valid base64"},
    {"TruncatedBase64", Signer::kKey, false, Signed::kPackage, unchanged, cut_base64, "not valid base64"},
    {"TruncatedFile", Signer::kKey, false, Signed::kPackage, first_two_lines, unchanged,
     "not a minisign signature file"},
    {"GarbledSignatureLine", Signer::kKey, false, Signed::kPackage, garble_signature_line, unchanged,
     "signature line is not valid base64"},
    {"ShortSignatureLine", Signer::kKey, false, Signed::kPackage, shorten_signature_line, unchanged, "wrong length"},
    {"FlippedSignatureByte", Signer::kKey, false, Signed::kPackage, flip_signature_byte, unchanged,
     "does not match the package"},
    {"UnknownAlgorithm", Signer::kKey, false, Signed::kPackage, unknown_algorithm, unchanged, "unsupported algorithm"},
    {"ForgedTrustedComment", Signer::kKey, false, Signed::kPackage, change_trusted_comment, unchanged,
     "trusted comment does not verify"},
    {"NoUntrustedCommentPrefix", Signer::kKey, false, Signed::kPackage, drop_untrusted_prefix, unchanged,
     "not a minisign signature file"},
};

class SignatureCheck : public testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureCheck, AgreesWithMinisign) {
  const auto& c = GetParam();
  const auto& signer = c.signer == Signer::kKey ? files().key() : files().other_key();
  const auto& signed_file = c.what == Signed::kPackage ? files().message() : files().other_message();
  // The file is edited before encoding and the base64 after it, so a case damages one layer and
  // leaves the other well formed.
  const std::string signature_file = c.edit_file(signer.sign(signed_file, c.legacy));
  const std::string feed_signature = c.edit_base64(updater_test::to_base64(signature_file));

  // The configured key and the package below are the same in each case; a different signer or
  // signed file shows up purely as a mismatch.
  auto key = PublicKey::from_base64_file(files().key().public_key_base64());
  ASSERT_TRUE(key.ok()) << key.message();
  auto package = updater_test::to_bytes(updater_test::read_file(files().message()));
  const auto verified = webshell::updater::verify_package(package, feed_signature, *key);

  if (c.error) {
    ASSERT_FALSE(verified.ok()) << "expected: " << c.error;
    EXPECT_NE(verified.message().find(c.error), std::string::npos) << verified.message();
  } else {
    ASSERT_TRUE(verified.ok()) << verified.message();
    EXPECT_EQ(verified->bytes(), package);
  }
  // The reference tool sees the decoded file; a broken outer base64 is ours alone to judge.
  if (c.edit_base64 == unchanged) {
    // With damaged base64, signature_file is still intact and minisign would accept it,
    // contradicting the expected error.
    EXPECT_EQ(updater_test::minisign_accepts(files().key(), files().message(), signature_file), c.error == nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Signatures, SignatureCheck, testing::ValuesIn(kSignatureCases), updater_test::CaseName{});

TEST(PublicKeyFile, ReadsTheKeyIdMinisignPrints) {
  const auto& key_file = files().key();
  const auto key = PublicKey::from_base64_file(key_file.public_key_base64());
  ASSERT_TRUE(key.ok()) << key.message();
  const std::string comment = updater_test::lines_of(updater_test::read_file(key_file.public_key_file()))[0];
  EXPECT_EQ(comment, "untrusted comment: minisign public key " + key->key_id_hex());
  EXPECT_EQ(key_file.public_key_base64().size(), 152u);
}

struct KeyCase {
  const char* name;
  // A std::string because most cases build their text with to_base64() at run time.
  std::string text;  // the configured key text
  const char* error;
};

class PublicKeyReject : public testing::TestWithParam<KeyCase> {};

TEST_P(PublicKeyReject, SaysWhatIsWrong) {
  const auto key = PublicKey::from_base64_file(GetParam().text);
  ASSERT_FALSE(key.ok());
  EXPECT_NE(key.message().find(GetParam().error), std::string::npos) << key.message();
}

// The cases fail one layer deeper each time: the outer base64, the two-line layout, the key line's
// base64, and the decoded size. The last key line has 16 characters, which decode to 12 bytes
// where a minisign key has 42.
INSTANTIATE_TEST_SUITE_P(
    Keys, PublicKeyReject,
    testing::Values(
        KeyCase{"NotBase64", "RWQ*not*base64", "not valid base64"},
        KeyCase{"OneLine", updater_test::to_base64("RWQJkJaopzZknSdXSEPJv5zty1M6mGUCPtkm5bjqA4ArWwLmLEL0lZ0L\n"),
                "not a minisign public-key file"},
        KeyCase{"BadKeyLine", updater_test::to_base64("untrusted comment: k\nRWQ*JkJaop\n"), "key line is not valid"},
        KeyCase{"ShortKey", updater_test::to_base64("untrusted comment: k\nRWQJkJaopzZknSdX\n"),
                "not a minisign Ed25519 key"}),
    updater_test::CaseName{});

}  // namespace
