/*
 * Gives the updater tests scratch folders, file and base64 helpers, and access to the installed
 * minisign program. SigningKey creates a key pair in its own TempDir and signs by running minisign
 * through run_program(), then reading back the file it wrote. minisign_accepts() uses the same
 * route to get the tool's verdict from its exit status. Failures to create keys or sign throw, so
 * a test does not continue with missing data.
 */
#include "test_support.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace updater_test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "updater-test-XXXXXX").string();
  // mkdtemp() replaces the X's in place, so it needs a writable buffer, and the string then holds
  // the real folder name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed clean-up from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened gives an empty string, not an exception.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("could not write " + path.string());
}

webshell::updater::Bytes to_bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string to_base64(std::string_view data) {
  // The length macro counts the terminating NUL: 3 input bytes give 5, and the resize below leaves
  // the 4 base64 characters.
  std::string out(sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A final newline adds no empty last line: "a\nb\n" gives two entries.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int run_program(const std::vector<std::string>& argv) {
  // The spawn call takes non-const char pointers. `raw` points into these copies, so `args` must
  // stay unchanged until the program has been started.
  std::vector<std::string> args = argv;
  std::vector<char*> raw;
  for (auto& arg : args) raw.push_back(arg.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Reading /dev/null gives end of file, so a program that prompts cannot hang the tests. Standard
  // error is inherited, and its messages stay visible.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // Does no PATH search, so argv[0] has to be a path. An error comes back as the return value, not
  // through errno.
  const int code = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0) throw std::runtime_error("could not start " + argv[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) throw std::runtime_error("could not wait for " + argv[0]);
  // A program ended by a signal has no exit status and is reported as -1, which callers treat as
  // failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// dir_ is declared first, so the folder exists before the two paths are built from it. -W creates
// the key without a password, so signing needs no input.
SigningKey::SigningKey() : public_file_(dir_.path() / "key.pub"), secret_file_(dir_.path() / "key.sec") {
  if (run_program({"/usr/bin/minisign", "-G", "-W", "-p", public_file_, "-s", secret_file_}) != 0) {
    throw std::runtime_error("minisign could not make a key pair");
  }
}

std::string SigningKey::public_key_base64() const { return to_base64(read_file(public_file_)); }

std::string SigningKey::sign(const std::filesystem::path& file, bool legacy, const std::string& trusted_comment) const {
  // Reused by each call on this key, which is why the text is returned and not the path.
  // Concurrent calls on one key would overwrite each other's file.
  const std::filesystem::path signature = dir_.path() / "last.minisig";
  std::vector<std::string> argv{"/usr/bin/minisign", "-S", "-s", secret_file_, "-m", file, "-x", signature};
  if (legacy) argv.emplace_back("-l");
  if (!trusted_comment.empty()) {
    argv.emplace_back("-t");
    argv.push_back(trusted_comment);
  }
  if (run_program(argv) != 0) throw std::runtime_error("minisign could not sign " + file.string());
  return read_file(signature);
}

// The version appears twice, in the file name and in its own field, with a tab between the two
// fields.
std::string release_comment(const std::string& version) {
  return "file:quorvelle-" + version + ".exe\tversion:" + version;
}

bool minisign_accepts(const SigningKey& key, const std::filesystem::path& message, const std::string& signature_text) {
  // A folder of its own leaves the key's last.minisig alone and is removed on return.
  const TempDir dir;
  const auto signature = dir.path() / "checked.minisig";
  write_file(signature, signature_text);
  return run_program({"/usr/bin/minisign", "-V", "-q", "-p", key.public_key_file(), "-m", message, "-x", signature}) ==
         0;
}

}  // namespace updater_test
