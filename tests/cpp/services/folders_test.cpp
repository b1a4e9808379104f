// The base folders of this platform and the page's look-ups of them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "service_fixture.hpp"
#include "webshell/services/base_folders.hpp"
#include "webshell/services/file_scope.hpp"

namespace {

using nlohmann::json;
using servicetest::PrivateHome;
using servicetest::ServiceApp;
using servicetest::value_of;
namespace fs = std::filesystem;

constexpr const char* kId = "com.dulvex.quorvelle";

TEST(BaseFolders, FollowTheXdgVariables) {
  PrivateHome home;
  const auto folders = webshell::base_folders_from_environment(kId);
  const std::string data = home.data_home().string() + "/" + kId;
  const webshell::BaseFolders expected{
      {"APPCONFIG", home.config_home().string() + "/" + kId},
      {"APPDATA", data},
      {"APPLOCALDATA", data},
      {"APPCACHE", home.cache_home().string() + "/" + kId},
      {"APPLOG", data + "/logs"},
      {"HOME", home.home().string()},
      {"DOWNLOAD", home.home().string() + "/Downloads"},
      {"DESKTOP", home.home().string() + "/Desktop"},
      {"DOCUMENT", home.home().string() + "/Documents"},
      {"TEMP", home.page_temp().string()},
  };
  EXPECT_EQ(folders, expected);
}

TEST(BaseFolders, FallBackBelowHomeWhenTheVariablesAreUnsetOrRelative) {
  PrivateHome home;
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("XDG_DATA_HOME", "relative/share", 1);
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("TMPDIR");
  const auto folders = webshell::base_folders_from_environment(kId);
  EXPECT_EQ(folders.at("APPCONFIG"), home.home().string() + "/.config/" + kId);
  EXPECT_EQ(folders.at("APPLOCALDATA"), home.home().string() + "/.local/share/" + kId);
  EXPECT_EQ(folders.at("APPCACHE"), home.home().string() + "/.cache/" + kId);
  EXPECT_EQ(folders.at("TEMP"), home.home().string() + "/.cache/" + kId + "/tmp") << "never the shared /tmp";
}

TEST(BaseFolders, TempIsThePagesOwnFolderWhateverTmpdirSays) {
  PrivateHome home;
  ::setenv("TMPDIR", "/tmp", 1);
  EXPECT_EQ(webshell::base_folders_from_environment(kId).at("TEMP"), home.page_temp().string());
  const fs::path runtime = home.root() / "run";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(webshell::base_folders_from_environment(kId).at("TEMP"), (runtime / kId / "tmp").string());
  fs::permissions(runtime, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  EXPECT_EQ(webshell::base_folders_from_environment(kId).at("TEMP"), home.page_temp().string())
      << "a runtime folder others may enter is not used";
}

TEST(BaseFolders, TakeTheUserDirsOfTheUser) {
  PrivateHome home;
  servicetest::write_file(home.config_home() / "user-dirs.dirs",
                          "# written by xdg-user-dirs-update\n"
                          "XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n"
                          "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n");
  const auto folders = webshell::base_folders_from_environment(kId);
  EXPECT_EQ(folders.at("DOWNLOAD"), home.home().string() + "/Загрузки");
  EXPECT_EQ(folders.at("DOCUMENT"), "/srv/docs");
  EXPECT_EQ(folders.at("DESKTOP"), home.home().string() + "/Desktop");
}

struct UserDirCase {
  std::string name;
  std::string line;
  std::string key;
  std::string folder;
};

void PrintTo(const UserDirCase& c, std::ostream* out) { *out << c.name; }

class UserDirLines : public testing::TestWithParam<UserDirCase> {};

TEST_P(UserDirLines, AreReadAsTheFormatSays) {
  const auto parsed = webshell::parse_user_dir_line(GetParam().line, "/home/u");
  EXPECT_EQ(parsed.key, GetParam().key);
  EXPECT_EQ(parsed.folder, GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UserDirLines,
    testing::Values(UserDirCase{"HomeRelative", R"(XDG_DOWNLOAD_DIR="$HOME/Downloads")", "XDG_DOWNLOAD_DIR",
                                "/home/u/Downloads"},
                    UserDirCase{"Absolute", R"(XDG_DESKTOP_DIR="/data/desk")", "XDG_DESKTOP_DIR", "/data/desk"},
                    UserDirCase{"HomeItself", R"(XDG_DESKTOP_DIR="$HOME/")", "XDG_DESKTOP_DIR", "/home/u"},
                    UserDirCase{"EscapedQuote", R"(XDG_MUSIC_DIR="$HOME/a \"b\"")", "XDG_MUSIC_DIR", "/home/u/a \"b\""},
                    UserDirCase{"Comment", R"(# XDG_DOWNLOAD_DIR="$HOME/x")", "", ""},
                    UserDirCase{"RelativeIgnored", R"(XDG_DOWNLOAD_DIR="Downloads")", "", ""},
                    UserDirCase{"OtherVariableIgnored", R"(XDG_DOWNLOAD_DIR="$HOMEDIR/x")", "", ""},
                    UserDirCase{"Unquoted", R"(XDG_DOWNLOAD_DIR=$HOME/x)", "", ""}),
    servicetest::CaseName());

struct ScopeCase {
  std::string name;
  std::string path;
  bool allowed;
};

void PrintTo(const ScopeCase& c, std::ostream* out) { *out << c.name; }

class Scope : public testing::TestWithParam<ScopeCase> {};

TEST_P(Scope, AdmitsPathsAfterNormalisingThem) {
  webshell::Scope scope{{"$DOWNLOAD/**"}, {"$DOWNLOAD/secret/**"}};
  const webshell::FileScope files(scope, {{"DOWNLOAD", "/home/u"}});
  const auto resolved = files.resolve(GetParam().path);
  EXPECT_EQ(resolved.ok(), GetParam().allowed) << (resolved ? resolved->path.string() : resolved.message());
}

INSTANTIATE_TEST_SUITE_P(Paths, Scope,
                         testing::Values(ScopeCase{"Below", "/home/u/a/b.txt", true},
                                         ScopeCase{"DotSegments", "/home/u/./a/../b.txt", true},
                                         ScopeCase{"TrailingSlash", "/home/u/a/", true},
                                         ScopeCase{"HomeItselfIsNotBelowIt", "/home/u", false},
                                         ScopeCase{"ClimbsOut", "/home/u/../v/x", false},
                                         ScopeCase{"ClimbsIntoTheDenied", "/home/u/a/../secret/x", false},
                                         ScopeCase{"Denied", "/home/u/secret/x", false},
                                         ScopeCase{"SiblingPrefix", "/home/user2/x", false},
                                         ScopeCase{"Relative", "home/u/x", false}, ScopeCase{"Empty", "", false}),
                         servicetest::CaseName());

TEST(PathLookups, ResolveTheBaseFoldersTheScopeUses) {
  PrivateHome home;
  ServiceApp app;
  EXPECT_EQ(value_of(*app.call("path|resolve_directory", {{"directory", "DOWNLOAD"}})), home.downloads().string());
  EXPECT_EQ(value_of(*app.call("path|resolve_directory", {{"directory", "APPLOG"}, {"path", "a/./b.log"}})),
            home.app_local_data().string() + "/logs/a/b.log");
  const auto unknown = app.call("path|resolve_directory", {{"directory", "MUSIC"}});
  EXPECT_EQ(unknown->ok, std::optional<bool>(false));
  EXPECT_NE(unknown->payload.find("DOWNLOAD"), std::string::npos) << "the error lists the known names";
  EXPECT_EQ(app.call("path|resolve_directory", {{"directory", "HOME"}, {"path", "/etc"}})->ok,
            std::optional<bool>(false));
}

TEST(PathLookups, AFolderNameThatIsNotUtf8GetsAClearError) {
  PrivateHome home;
  const fs::path odd = home.root() / "home\xff";
  fs::create_directories(odd);
  ::setenv("HOME", odd.c_str(), 1);
  ServiceApp app;
  const auto answer = app.call("path|resolve_directory", {{"directory", "HOME"}});
  EXPECT_EQ(servicetest::describe(*answer), "rejected with the answer holds text that is not UTF-8");
}

TEST(PathLookups, ResolveWorksLikeChangingFolderInTurn) {
  PrivateHome home;
  ServiceApp app;
  EXPECT_EQ(value_of(*app.call("path|resolve", {{"paths", {"/a/b", "../c", "d/"}}})), "/a/c/d");
  EXPECT_EQ(value_of(*app.call("path|resolve", {{"paths", {"/a", "/x", "y"}}})), "/x/y");
  EXPECT_EQ(value_of(*app.call("path|resolve", {{"paths", {"rel"}}})), (fs::current_path() / "rel").string());
  EXPECT_EQ(app.call("path|resolve", {{"paths", {"/a", 3}}})->ok, std::optional<bool>(false));
}

}  // namespace
