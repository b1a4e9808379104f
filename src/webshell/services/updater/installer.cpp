/*
 * Turns a verified package into a running installer process. A package already streamed to a file
 * is sealed and run from where it lies; one held in memory is first written to a fresh folder.
 * Both routes check the leading bytes before they write or start anything, and both end in
 * spawn_installer. Files are marked to be kept only after that call succeeds.
 */
#include "webshell/services/updater/installer.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "webshell/core/folders.hpp"
#include "webshell/core/unique_fd.hpp"

extern char** environ;

namespace webshell::updater {
namespace {

// Takes the code as an argument because posix_spawn returns its error, while the other calls here
// leave it in errno.
std::string system_error(std::string_view what, int code) {
  return std::string(what) + ": " + std::strerror(code) + " (errno " + std::to_string(code) + ")";
}

// The private folder and the file in it are removed unless the installer started.
class Scratch {
 public:
  explicit Scratch(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // A copy would remove the same folder a second time, perhaps while the installer kept by the
  // other one is running.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    if (!kept_) {
      // The error_code overload keeps a failed removal from throwing out of the destructor.
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }
  void keep() { kept_ = true; }

 private:
  std::filesystem::path folder_;
  bool kept_ = false;
};

std::filesystem::path temp_root(const InstallerOptions& options) {
  if (!options.temp_root.empty()) return options.temp_root;
  return folders::system_temp_folder();
}

// This platform starts native executables and scripts with an interpreter line.
bool is_executable_installer(const Bytes& bytes) {
  static constexpr std::uint8_t kElf[] = {0x7f, 'E', 'L', 'F'};
  const auto starts_with = [&](std::span<const std::uint8_t> magic) {
    // The size test comes first, so a package shorter than the magic is refused without reading
    // past its end. The longest magic is 4 bytes, which is why head(4) is enough for a streamed
    // file.
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
  };
  static constexpr std::uint8_t kScript[] = {'#', '!'};
  return starts_with(kElf) || starts_with(kScript);
}

Result<void> write_all(int fd, const Bytes& bytes) {
  const std::uint8_t* at = bytes.data();
  std::size_t left = bytes.size();
  // write may take only part of the data: if it takes 6 of 10 bytes, the next round offers the
  // remaining 4. A call interrupted by a signal is repeated with nothing advanced.
  while (left > 0) {
    const ssize_t written = ::write(fd, at, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return make_error(system_error("the installer could not be written", errno));
    }
    at += written;
    left -= static_cast<std::size_t>(written);
  }
  return success();
}

}  // namespace

const std::vector<std::string>& installer_flags() {
  static const std::vector<std::string> flags{"--passive", "--update"};
  return flags;
}

namespace {

Result<InstallerStarted> spawn_installer(const std::string& path, const InstallerOptions& options) {
  std::vector<std::string> args{path};
  args.insert(args.end(), installer_flags().begin(), installer_flags().end());
  args.insert(args.end(), options.program_args.begin(), options.program_args.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must be complete before this loop; a later
  // insert could move them. The closing null marks the end of the list for posix_spawn.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (const int code = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ); code != 0) {
    return make_error(system_error("the installer could not be started", code));
  }
  return InstallerStarted{pid, path};
}

}  // namespace

Result<InstallerStarted> start_installer(const VerifiedPackage& package, const InstallerOptions& options) {
  if (const auto& file = package.file()) {
    // Streamed in already: the file runs from where it was downloaded.
    if (!is_executable_installer(file->head(4)))
      return make_error("the package is not an installer this system can start");
    if (auto sealed = file->seal(); !sealed) return sealed.error();
    auto started = spawn_installer(file->path().string(), options);
    // Only a started process needs the file to stay, so a failed start does not mark it.
    if (started) file->keep();
    return started;
  }
  if (!is_executable_installer(package.bytes())) {
    return make_error("the package is not an installer this system can start");
  }

  // mkdtemp replaces the X's in place, so afterwards this string holds the real folder name.
  std::string folder_template = (temp_root(options) / "webshell-update-XXXXXX").string();
  if (::mkdtemp(folder_template.data()) == nullptr) {  // mkdtemp makes the folder 0700
    return make_error(system_error("the installer folder could not be made", errno));
  }
  const std::filesystem::path folder = folder_template;
  // Takes charge right after the folder exists, so each failing return below removes it.
  Scratch scratch(folder);

  std::string path = (folder / "installer-XXXXXX").string();
  // Close-on-exec keeps a writable descriptor out of every child, so the
  // installer never meets "text file busy".
  webshell::UniqueFd file(::mkostemp(path.data(), O_CLOEXEC));
  if (file.get() < 0) return make_error(system_error("the installer file could not be made", errno));
  // mkostemp creates the file readable and writable by its owner only; without the execute bit the
  // spawn would fail.
  if (::fchmod(file.get(), S_IRWXU) != 0) {
    return make_error(system_error("the installer could not be made executable", errno));
  }
  if (auto written = write_all(file.get(), package.bytes()); !written) return written.error();
  if (::fsync(file.get()) != 0) return make_error(system_error("the installer could not be written", errno));
  // Closed before the spawn, since Linux refuses to execute a file that is still open for writing.
  // The result is checked because close can report a late write error.
  if (file.close() != 0) return make_error(system_error("the installer could not be written", errno));

  auto started = spawn_installer(path, options);
  if (started) scratch.keep();
  return started;
}

}  // namespace webshell::updater
