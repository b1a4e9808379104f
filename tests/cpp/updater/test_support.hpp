// Helpers shared by the updater tests: private folders, files, and keys and
// signatures made by the real minisign tool.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/services/updater/http.hpp"

namespace updater_test {

// Names parameterised tests after the `name` field of their case.
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& param_info) const {
    return param_info.param.name;
  }
};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);
webshell::updater::Bytes to_bytes(std::string_view text);
std::string to_base64(std::string_view data);
std::vector<std::string> lines_of(const std::string& text);

// Runs a program directly (no shell) with stdin and stdout on /dev/null; returns its exit status.
int run_program(const std::vector<std::string>& argv);

// A password-less minisign key pair in its own folder.
class SigningKey {
 public:
  SigningKey();
  // The base64 text of the public-key file, as the updater is configured with it.
  [[nodiscard]] std::string public_key_base64() const;
  [[nodiscard]] const std::filesystem::path& public_key_file() const { return public_file_; }
  // The signature file's text for `file`; prehashed unless `legacy`. The
  // trusted comment is minisign's own unless one is given.
  [[nodiscard]] std::string sign(const std::filesystem::path& file, bool legacy = false,
                                 const std::string& trusted_comment = {}) const;

 private:
  TempDir dir_;
  std::filesystem::path public_file_;
  std::filesystem::path secret_file_;
};

// The trusted comment a release is signed with: the package's name and the
// version it is.
std::string release_comment(const std::string& version);

// `minisign -V`'s verdict on a message and a signature file's text.
bool minisign_accepts(const SigningKey& key, const std::filesystem::path& message, const std::string& signature_text);

}  // namespace updater_test
