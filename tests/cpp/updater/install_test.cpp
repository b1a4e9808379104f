/*
 * Tests the way from an offered update to a running installer: download, signature and version
 * checks, and start. InstallTest holds the shared state: a loopback server that hands out
 * package_, a signing key whose public half is in config_, and a temporary root for the engine's
 * files. A test calls offer() to set the package and get a matching Update, spoils one thing in
 * the update or the config, and runs download_and_install(). The installer is a shell script that
 * writes its arguments to record(), so that file tells whether it ran. Further tests cover package
 * addresses and the choice of temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "loopback_server.hpp"
#include "test_support.hpp"
#include "webshell/services/updater/package_file.hpp"
#include "webshell/services/updater/updater.hpp"

namespace {

using updater_test::CannedResponse;
using updater_test::LoopbackServer;
using updater_test::TempDir;

namespace fs = std::filesystem;

// A feed server that hands out one package, a key that signs it, and a private
// folder the engine writes installers into.
class InstallTest : public testing::Test {
 protected:
  // The handler reads package_ when a request arrives, so offer() can set it after the server has
  // started. Any path but /package gets a 404, which the DownloadStatus case relies on.
  InstallTest()
      : server_([this](const updater_test::RecordedRequest& request) {
          if (request.target != "/package") return CannedResponse::text(404, "");
          return CannedResponse::text(200, package_, "application/octet-stream");
        }) {
    // Must exist before a test calls temp_root_is_empty(), because fs::is_empty() throws for a
    // missing folder.
    fs::create_directory(temp_root());
    config_.public_key = key_.public_key_base64();
    config_.current_version = "1.0.0";
    config_.platform = webshell::updater::this_platform(std::nullopt);
    config_.temp_root = temp_root();
  }

  // A folder below dir_ and not dir_ itself, since the signed files and the record also lie in
  // dir_ and would spoil the check that nothing was left behind.
  fs::path temp_root() const { return dir_.path() / "tmp"; }
  fs::path record() const { return dir_.path() / "arguments.txt"; }

  // Serves `package`; the update carries the signature of `signed_file`
  // (the package itself unless told) made with `signer`.
  webshell::updater::Update offer(const std::string& package, const updater_test::SigningKey& signer,
                                  const std::string* signed_file = nullptr) {
    package_ = package;
    const fs::path file = dir_.path() / "signed.bin";
    // With `signed_file` given, the signature is sound but belongs to other bytes than the server
    // sends.
    updater_test::write_file(file, signed_file ? *signed_file : package);
    webshell::updater::Update update;
    update.version = "1.0.1";
    update.current_version = "1.0.0";
    update.download_url = server_.url("/package");
    // The signed comment names the same version as the update. If they differed, the install would
    // be refused for that and the test would not reach what it is after.
    update.signature = updater_test::to_base64(signer.sign(file, false, updater_test::release_comment("1.0.1")));
    return update;
  }

  // An installer that writes the arguments it was started with, one per line.
  std::string recording_installer() const { return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record().string() + "'\n"; }

  bool temp_root_is_empty() const { return fs::is_empty(temp_root()); }

  // The order matters: members are destroyed from the last to the first, so the server goes before
  // the package_ its handler reads, and the folder goes after both.
  TempDir dir_;
  updater_test::SigningKey key_;
  std::string package_;
  LoopbackServer server_;
  webshell::updater::Config config_;
};

// Returns the exit code of a child process, or -1 when waiting fails or a signal ended it. It also
// reaps the child, so it works once per pid.
int wait_for(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(InstallTest, StartsTheVerifiedInstallerAndExitsWithZero) {
  // The last argument would create a file if a shell ever expanded it, and the second would fall
  // apart into two.
  config_.program_args = {"--hidden", "two words", "$(touch pwned)"};
  const auto update = offer(recording_installer(), key_);
  std::vector<webshell::updater::Progress> progress;
  std::vector<int> exit_codes;

  // The engine reports through the second callback that the program should end, and the test only
  // notes the code, so it can go on to inspect the installer.
  const auto started = webshell::updater::download_and_install(
      config_, update, [&](const webshell::updater::Progress& p) { progress.push_back(p); },
      [&](int code) { exit_codes.push_back(code); });

  ASSERT_TRUE(started.ok()) << started.message();
  // Comparing the whole vector also proves that the callback ran exactly once.
  EXPECT_EQ(exit_codes, std::vector<int>{0});
  struct stat file_info {};
  struct stat folder_info {};
  ASSERT_EQ(::stat(started->path.c_str(), &file_info), 0);
  ASSERT_EQ(::stat(started->path.parent_path().c_str(), &folder_info), 0);
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. What
  // remains must be 0700: the owner may do everything, others nothing.
  EXPECT_EQ(file_info.st_mode & 07777, 0700u);
  EXPECT_EQ(folder_info.st_mode & 07777, 0700u);
  // The installer lies two levels down, as root/folder/file, so the folder checked above is one of
  // its own and not the shared root.
  EXPECT_EQ(started->path.parent_path().parent_path(), temp_root());
  EXPECT_EQ(updater_test::read_file(started->path), recording_installer());

  // The record is complete only when the script has ended, so the wait has to come before reading
  // it.
  ASSERT_EQ(wait_for(started->pid), 0);
  // The updater's own two flags come first, then program_args unchanged. The script prints one
  // argument per line, so five lines mean that "two words" stayed whole.
  EXPECT_EQ(updater_test::lines_of(updater_test::read_file(record())),
            (std::vector<std::string>{"--passive", "--update", "--hidden", "two words", "$(touch pwned)"}));
  // The script inherits this working folder, so an expanded command would have left its file here.
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));

  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().received, recording_installer().size());
  EXPECT_EQ(progress.back().total, recording_installer().size());
  // The chunks must add up to the size of the package, so no piece was reported twice or left out.
  std::uint64_t sum = 0;
  for (const auto& p : progress) sum += p.chunk;
  EXPECT_EQ(sum, recording_installer().size());

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers.at("accept"), "application/octet-stream");
}

// How the signature is spoiled, if at all: made with a key the config does not know, made over a
// changed file, or no longer readable.
enum class Signature { kGood, kOtherKey, kOtherFile, kGarbled };

struct InstallFailure {
  const char* name;
  const char* package;  // nullptr: the recording installer
  Signature signature;
  const char* path;  // where the update says the package is
  const char* error;
};

// Takes the fixture and the parameter from two bases, because TestWithParam would bring in a
// second testing::Test.
class InstallFailureTest : public InstallTest, public testing::WithParamInterface<InstallFailure> {};

// Whatever fails, nothing runs, the program is not ended and no file is left.
TEST_P(InstallFailureTest, StartsNothingAndLeavesNoFile) {
  const auto& c = GetParam();
  // A key pair of its own, while config_ still holds the public half of key_.
  const updater_test::SigningKey other_key;
  const std::string package = c.package ? c.package : recording_installer();
  const std::string tampered = package + "# changed\n";
  // A garbled signature starts out as a good one and is damaged below, so the damage is its only
  // fault.
  auto update = c.signature == Signature::kOtherKey    ? offer(package, other_key)
                : c.signature == Signature::kOtherFile ? offer(package, key_, &tampered)
                                                       : offer(package, key_);
  // A percent sign is not in the base64 alphabet, so the text can no longer be decoded.
  if (c.signature == Signature::kGarbled) update.signature.insert(5, "%");
  // Replaces the address set by offer(). For "/missing" the server answers 404.
  update.download_url = server_.url(c.path);
  bool exited = false;

  const auto started = webshell::updater::download_and_install(config_, update, nullptr, [&](int) { exited = true; });

  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.message().find(c.error), std::string::npos) << started.message();
  EXPECT_FALSE(exited);
  EXPECT_TRUE(temp_root_is_empty());
  // The script would have created this file, so its absence shows that the installer never ran.
  EXPECT_FALSE(fs::exists(record()));
}

// The system's wording for the error is looked up and not written out, as it differs between
// platforms. The table below keeps only the pointer from c_str(), so this string has to live as
// long as the tests.
const std::string kNoSuchFile = std::string("could not be started: ") + std::strerror(ENOENT);

// The three signature cases expect different texts, which shows that a wrong key, wrong bytes and
// an unreadable signature are told apart. The last two packages are correctly signed and fail
// later: one is a script whose interpreter does not exist, which the system reports as ENOENT
// though the script itself is there, the other has content that cannot be started at all.
INSTANTIATE_TEST_SUITE_P(Failures, InstallFailureTest,
                         testing::Values(InstallFailure{"OtherKey", nullptr, Signature::kOtherKey, "/package",
                                                        "not installed: the signature was made"},
                                         InstallFailure{"OtherFile", nullptr, Signature::kOtherFile, "/package",
                                                        "not installed: the signature does not"},
                                         InstallFailure{"GarbledSignature", nullptr, Signature::kGarbled, "/package",
                                                        "not installed: the signature is"},
                                         InstallFailure{"DownloadStatus", nullptr, Signature::kGood, "/missing",
                                                        "failed with status 404"},
                                         InstallFailure{"MissingInterpreter", "#!/nonexistent/interpreter\n",
                                                        Signature::kGood, "/package", kNoSuchFile.c_str()},
                                         InstallFailure{"NotAnInstaller", "PK\x03\x04 an archive", Signature::kGood,
                                                        "/package", "not an installer this system can start"}),
                         updater_test::CaseName{});

// A package signed with the right key but for another release: the version
// the signature names must be the one offered, and newer than the running one.
struct ReleaseCase {
  const char* name;
  const char* signed_comment;  // empty: minisign's own, which names no version
  const char* offered;
  const char* error;  // nullptr: installs
};

// Lets gtest print a case by its name instead of dumping its bytes. It is found through the
// namespace of its argument, so it must stay in the same one as ReleaseCase.
void PrintTo(const ReleaseCase& c, std::ostream* out) { *out << c.name; }

class SignedRelease : public InstallTest, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(SignedRelease, MustBeTheOfferedNewerVersion) {
  const auto& c = GetParam();
  const std::string package = recording_installer();
  const fs::path file = dir_.path() / "release.bin";
  updater_test::write_file(file, package);
  auto update = offer(package, key_);
  update.version = c.offered;
  // Signs the same bytes again with the right key, so only the signed comment differs from a good
  // update.
  update.signature = updater_test::to_base64(key_.sign(file, false, c.signed_comment));
  bool exited = false;

  const auto started = webshell::updater::download_and_install(config_, update, nullptr, [&](int) { exited = true; });

  if (c.error == nullptr) {
    ASSERT_TRUE(started.ok()) << started.message();
    // Waits for the script before the fixture removes the folder it writes to.
    EXPECT_EQ(wait_for(started->pid), 0);
    EXPECT_TRUE(exited);
    return;
  }
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.message().find(c.error), std::string::npos) << started.message();
  EXPECT_FALSE(exited);
  EXPECT_TRUE(temp_root_is_empty());
  EXPECT_FALSE(fs::exists(record()));
}

INSTANTIATE_TEST_SUITE_P(
    Releases, SignedRelease,
    testing::Values(ReleaseCase{"OlderReplayedAsNewer", "file:quorvelle-0.9.0.exe\tversion:0.9.0", "1.0.1",
                                "signed as version 0.9.0, but the feed offers 1.0.1"},
                    ReleaseCase{"OlderOfferedAsItself", "file:quorvelle-0.9.0.exe\tversion:0.9.0", "0.9.0",
                                "not newer than the running 1.0.0"},
                    ReleaseCase{"TheRunningVersion", "version:1.0.0", "1.0.0", "not newer than the running 1.0.0"},
                    ReleaseCase{"PreReleaseOfTheRunningVersion", "version:1.0.0-rc.1", "1.0.0-rc.1", "not newer"},
                    ReleaseCase{"AnotherNewerRelease", "version:1.0.2", "1.0.1", "signed as version 1.0.2"},
                    ReleaseCase{"NoVersionNamed", "", "1.0.1", "names no version"},
                    ReleaseCase{"AnUnreadableVersion", "version:one", "1.0.1", "the signature's version one"},
                    ReleaseCase{"TheOfferedNewerVersion", "timestamp:1\tfile:quorvelle-1.0.1.exe\tversion:1.0.1",
                                "1.0.1", nullptr},
                    ReleaseCase{"WithALeadingV", "version:v1.0.1", "1.0.1", nullptr}),
    updater_test::CaseName{});

}  // namespace

namespace {

struct AddressCase {
  const char* name;
  const char* url;
  bool allowed;
};

class PackageAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(PackageAddress, IsHttpsOrTheLoopbackInterface) {
  EXPECT_EQ(webshell::updater::package_address_allowed(GetParam().url), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PackageAddress,
    testing::Values(AddressCase{"Https", "https://updates.example.com/q.AppImage", true},
                    AddressCase{"HttpElsewhere", "http://updates.example.com/q.AppImage", false},
                    AddressCase{"LoopbackV4", "http://127.0.0.1:8787/package", true},
                    AddressCase{"Localhost", "http://localhost/package", true},
                    AddressCase{"LoopbackV6", "http://[::1]:8787/package", true},
                    AddressCase{"LoopbackAsUserInfo", "http://127.0.0.1@evil.example/package", false},
                    AddressCase{"LoopbackPrefixOfAHost", "http://127.0.0.1.evil.example/package", false},
                    AddressCase{"LocalhostPrefixOfAHost", "http://localhost.evil.example/", false},
                    AddressCase{"File", "file:///tmp/package", false},
                    AddressCase{"Ftp", "ftp://example.com/package", false}, AddressCase{"Empty", "", false}),
    updater_test::CaseName{});

TEST_F(InstallTest, APackageOverPlainHttpFromElsewhereIsRefusedBeforeAnyRequest) {
  auto update = offer(recording_installer(), key_);
  // Names under .invalid never resolve, so a download would fail here anyway. The expected text
  // "must use https" shows that the address was refused for its scheme instead.
  update.download_url = "http://updates.invalid/package";
  bool exited = false;
  const auto started = webshell::updater::download_and_install(config_, update, nullptr, [&](int) { exited = true; });
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.message().find("must use https"), std::string::npos) << started.message();
  EXPECT_FALSE(exited);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(temp_root_is_empty());
}

TEST_F(InstallTest, ThePackageStreamsToDiskAsItArrives) {
  // Large enough to arrive in several pieces.
  std::string package = recording_installer() + "# " + std::string(3'000'000, 'x') + "\n";
  // The padding follows "# " and is a comment to the shell, so the large package is still a
  // working installer.
  auto update = offer(package, key_);
  std::uint64_t largest_on_disk = 0, received = 0;
  const auto progress = [&](const webshell::updater::Progress& p) {
    received = p.received;
    // Looks into each folder below the root on every report, as the name the engine picks is not
    // known here.
    for (const auto& folder : fs::directory_iterator(temp_root())) {
      for (const auto& file : fs::directory_iterator(folder))
        largest_on_disk = std::max(largest_on_disk, file.file_size());
    }
  };
  bool exited = false;
  const auto started = webshell::updater::download_and_install(config_, update, progress, [&](int) { exited = true; });
  ASSERT_TRUE(started.ok()) << started.message();
  EXPECT_TRUE(exited);
  EXPECT_EQ(received, package.size());
  // What had arrived was on disk before the transfer ended (the last piece is
  // written after its progress report).
  EXPECT_GT(largest_on_disk, package.size() / 2);
  EXPECT_EQ(updater_test::read_file(started->path), package);
}

struct StreamCase {
  const char* name;
  // Passed on to sign(). Minisign has two kinds of signature: the legacy one covers the file's
  // bytes, the prehashed one a hash of them.
  bool legacy;
};

class StreamedSignature : public InstallTest, public testing::WithParamInterface<StreamCase> {};

TEST_P(StreamedSignature, IsCheckedOnTheFileWhateverItsKind) {
  const std::string package = recording_installer();
  const fs::path file = dir_.path() / "signed.bin";
  updater_test::write_file(file, package);
  auto update = offer(package, key_);
  // Replaces the signature from offer(), which is never a legacy one.
  update.signature =
      updater_test::to_base64(key_.sign(file, GetParam().legacy, updater_test::release_comment("1.0.1")));
  const auto started = webshell::updater::download_and_install(config_, update, nullptr, [](int) {});
  ASSERT_TRUE(started.ok()) << started.message();
  EXPECT_EQ(wait_for(started->pid), 0);
  EXPECT_TRUE(fs::exists(record()));

  // Only the signed file changes now, and the server still sends the original package. The new
  // signature is valid and from the right key, so the refusal can only come from comparing it with
  // the downloaded bytes.
  const std::string tampered = package + "# changed\n";
  updater_test::write_file(file, tampered);
  update.signature =
      updater_test::to_base64(key_.sign(file, GetParam().legacy, updater_test::release_comment("1.0.1")));
  const auto refused = webshell::updater::download_and_install(config_, update, nullptr, [](int) {});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find("the signature does not match"), std::string::npos) << refused.message();
}

INSTANTIATE_TEST_SUITE_P(Kinds, StreamedSignature,
                         testing::Values(StreamCase{"Prehashed", false}, StreamCase{"Legacy", true}),
                         updater_test::CaseName{});

TEST_F(InstallTest, APackageOverTheLimitIsRefusedAndLeavesNoFile) {
  // The added 10,000 characters alone exceed the limit of 4096 bytes set below. The signature is
  // good, so size is the only reason to refuse.
  auto update = offer(recording_installer() + std::string(10'000, '#'), key_);
  config_.max_package_bytes = 4096;
  bool exited = false;
  const auto started = webshell::updater::download_and_install(config_, update, nullptr, [&](int) { exited = true; });
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.message().find("larger than 4096 bytes"), std::string::npos) << started.message();
  EXPECT_FALSE(exited);
  EXPECT_TRUE(temp_root_is_empty());
}

// Without a folder of its own, a download goes to the system's temporary
// folder: TMPDIR only when it is absolute, as everywhere else in the shell. A
// relative one would put the installer below whatever the working folder is.
TEST(PackageFolder, ARelativeTmpdirIsNotFollowed) {
  TempDir dir;
  // The folder really exists below the new working folder, so code that followed the relative
  // TMPDIR would succeed and leave a trace here instead of failing over to another place.
  fs::create_directory(dir.path() / "scratch");
  const fs::path was = fs::current_path();
  fs::current_path(dir.path());
  const char* old = ::getenv("TMPDIR");
  // Copied, because setenv() may invalidate the pointer that getenv() returned.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("TMPDIR", "scratch", 1);
  // An empty path stands for no folder of its own.
  auto file = webshell::updater::PackageFile::create({});
  // Read while `file` is still alive, so a cleanup at its end could not hide a misplaced file.
  const bool scratch_empty = fs::is_empty(dir.path() / "scratch");
  // The environment and the working folder belong to the whole process. Both are put back before
  // the first ASSERT, which would leave the function on failure and pass the changes on to later
  // tests. A variable that was not set is removed, not set to empty.
  saved ? ::setenv("TMPDIR", saved->c_str(), 1) : ::unsetenv("TMPDIR");
  fs::current_path(was);
  ASSERT_TRUE(file.ok()) << file.message();
  EXPECT_TRUE((*file)->path().is_absolute()) << (*file)->path();
  // The path is /tmp, then a folder, then the file, so two steps up must give /tmp itself.
  EXPECT_EQ((*file)->path().parent_path().parent_path(), fs::path("/tmp"));
  EXPECT_TRUE(scratch_empty) << "nothing was written below the working folder";
}

}  // namespace
