// What the page may do through the real grant: which operations run, which
// paths and addresses the scopes admit, and that refused calls change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "service_fixture.hpp"
#include "webshell/services/platform_services.hpp"

namespace {

using servicetest::PrivateHome;
using servicetest::ServiceApp;
namespace fs = std::filesystem;

// One call and its expected verdict. The rows are filled by position, so a row that needs another
// `window` must also give `written`, if only as `{}`. The arguments stay text, so the placeholders
// can be replaced before parsing.
struct GrantCase {
  std::string name;
  std::string command;
  std::string args;  // JSON with {HOME}, {DOWNLOAD}, ... placeholders
  bool allowed;
  // Left empty, it skips the check on disk. That is needed where a refused call names something
  // that exists already, such as `{HOME}/linked.txt`, whose presence says nothing about the call.
  std::string written = {};  // a file that exists exactly when the call was allowed
  std::string window = "main";
};

// The window is printed because two rows can differ in nothing else: `process|restart` with "{}"
// is allowed from "main" and refused from "settings".
void PrintTo(const GrantCase& c, std::ostream* out) { *out << c.command << " " << c.args << " from " << c.window; }

// "aGk=" is the base64 of "hi".
const GrantCase kCases[] = {
    {"RestartAllowed", "process|restart", "{}", true},
    {"ExitRefused", "process|exit", R"({"code": 0})", false},
    {"WriteIntoDownloads", "fs|write_file", R"({"path": "{DOWNLOAD}/saved.txt", "data": "aGk="})", true,
     "{DOWNLOAD}/saved.txt"},
    {"WriteBelowHomeRefusedUnlessPicked", "fs|write_file", R"({"path": "{HOME}/note.txt", "data": "aGk="})", false,
     "{HOME}/note.txt"},
    {"ShellStartupFileRefused", "fs|write_file", R"({"path": "{HOME}/.bashrc", "data": "aGk="})", false,
     "{HOME}/.bashrc"},
    {"ProfileRefused", "fs|write_file", R"({"path": "{HOME}/.profile", "data": "aGk="})", false, "{HOME}/.profile"},
    {"SchemeHandlerEntryRefused", "fs|write_file",
     R"({"path": "{HOME}/.local/share/applications/x.desktop", "data": "aGk="})", false,
     "{HOME}/.local/share/applications/x.desktop"},
    {"MimeappsListRefused", "fs|write_file", R"({"path": "{HOME}/.config/mimeapps.list", "data": "aGk="})", false,
     "{HOME}/.config/mimeapps.list"},
    {"UserDirsRefused", "fs|write_file", R"({"path": "{HOME}/.config/user-dirs.dirs", "data": "aGk="})", false,
     "{HOME}/.config/user-dirs.dirs"},
    {"AutostartEntryRefused", "fs|write_file", R"({"path": "{HOME}/.config/autostart/x.desktop", "data": "aGk="})",
     false, "{HOME}/.config/autostart/x.desktop"},
    {"SshFolderRefused", "fs|mkdir", R"({"path": "{HOME}/.ssh", "recursive": true})", false, "{HOME}/.ssh"},
    {"DocumentsRefusedUnlessPicked", "fs|write_file", R"({"path": "{HOME}/Documents/x.txt", "data": "aGk="})", false},
    {"DesktopRefusedUnlessPicked", "fs|write_file", R"({"path": "{HOME}/Desktop/x.txt", "data": "aGk="})", false},
    {"WriteIntoAppCache", "fs|write_file", R"({"path": "{APPCACHE}/c.bin", "data": "aGk="})", true, "{APPCACHE}/c.bin"},
    {"WebViewCacheRefused", "fs|write_file", R"({"path": "{APPCACHE}/EBWebView/HSTS", "data": "aGk="})", false,
     "{APPCACHE}/EBWebView/HSTS"},
    {"WebViewCacheReadRefused", "fs|read_file", R"({"path": "{APPCACHE}/EBWebView/cached"})", false},
    {"WebViewCacheFolderProbeRefused", "fs|exists", R"({"path": "{APPCACHE}/EBWebView"})", false},
    {"WebViewCacheFolderListRefused", "fs|read_dir", R"({"path": "{APPCACHE}/EBWebView"})", false},
    {"WebViewDataFolderProbeRefused", "fs|exists", R"({"path": "{APPLOCALDATA}/EBWebView"})", false},
    {"WebViewDataFolderListRefused", "fs|read_dir", R"({"path": "{APPLOCALDATA}/EBWebView"})", false},
    {"WebViewDataFolderMkdirRefused", "fs|mkdir", R"({"path": "{APPLOCALDATA}/EBWebView/new"})", false,
     "{APPLOCALDATA}/EBWebView/new"},
    {"LinkIntoWebViewDataRefused", "fs|read_dir", R"({"path": "{DOWNLOAD}/webview"})", false},
    {"FileThroughLinkIntoWebViewDataRefused", "fs|read_file", R"({"path": "{DOWNLOAD}/webview/data.db"})", false},
    {"WriteIntoTemp", "fs|write_file", R"({"path": "{TEMP}/t.txt", "data": "aGk="})", true, "{TEMP}/t.txt"},
    {"WriteIntoAppData", "fs|write_file", R"({"path": "{APPLOCALDATA}/state.json", "data": "aGk="})", true,
     "{APPLOCALDATA}/state.json"},
    {"WriteIntoWebViewDataRefused", "fs|write_file", R"({"path": "{APPLOCALDATA}/EBWebView/Cookies", "data": "aGk="})",
     false, "{APPLOCALDATA}/EBWebView/Cookies"},
    {"DotDotIntoWebViewDataRefused", "fs|write_file",
     R"({"path": "{APPLOCALDATA}/x/../EBWebView/Cookies", "data": "aGk="})", false, "{APPLOCALDATA}/EBWebView/Cookies"},
    {"DotDotOutOfHomeRefused", "fs|write_file", R"({"path": "{HOME}/../etc/x", "data": "aGk="})", false,
     "{HOME}/../etc/x"},
    {"OutsideEveryFolderRefused", "fs|write_file", R"({"path": "{OUTSIDE}/x", "data": "aGk="})", false, "{OUTSIDE}/x"},
    {"FolderLinkOutOfHomeRefused", "fs|write_file", R"({"path": "{HOME}/escape/x", "data": "aGk="})", false,
     "{OUTSIDE}/x"},
    {"FileLinkOutOfHomeRefused", "fs|write_file", R"({"path": "{HOME}/linked.txt", "data": "aGk="})", false},
    {"RelativePathRefused", "fs|write_file", R"({"path": "note.txt", "data": "aGk="})", false},
    {"ReadThroughLinkOutRefused", "fs|read_text_file", R"({"path": "{HOME}/linked.txt"})", false},
    {"OtherWindowRefused", "fs|write_file", R"({"path": "{DOWNLOAD}/other.txt", "data": "aGk="})", false,
     "{DOWNLOAD}/other.txt", "settings"},
    {"OtherWindowRestartRefused", "process|restart", "{}", false, {}, "settings"},
    {"RemoveRefused", "fs|remove", R"({"path": "{DOWNLOAD}/keep.txt"})", false},
    {"RenameRefused", "fs|rename", R"({"oldPath": "{DOWNLOAD}/keep.txt", "newPath": "{DOWNLOAD}/moved.txt"})", false},
    {"CopyRefused", "fs|copy_file", R"({"fromPath": "{DOWNLOAD}/keep.txt", "toPath": "{DOWNLOAD}/copy.txt"})", false,
     "{DOWNLOAD}/copy.txt"},
    {"OpenMailto", "opener|open_url", R"({"url": "mailto:someone@example.com"})", true},
    {"OpenTel", "opener|open_url", R"({"url": "tel:+15550100"})", true},
    {"OpenHttp", "opener|open_url", R"({"url": "http://example.com/a"})", true},
    {"OpenHttps", "opener|open_url", R"({"url": "https://example.com/a?b=c"})", true},
    {"OpenFtpRefused", "opener|open_url", R"({"url": "ftp://example.com/file"})", false},
    {"OpenFileUrlRefused", "opener|open_url", R"({"url": "file:///etc/passwd"})", false},
    {"OpenFilePathRefused", "opener|open_url", R"({"url": "/etc/passwd"})", false},
    {"OpenWithOtherProgramRefused", "opener|open_path", R"({"path": "{DOWNLOAD}/keep.txt"})", false},
};

// Runs each row of `kCases` against a fresh home and app. `SetUp` lays out the files and links
// that the rows name, and the one test sends the call and then checks both the answer and the
// disk.
class Grant : public testing::TestWithParam<GrantCase> {
 protected:
  // The test only sees that a call failed, not why, so whatever a refused read, listing or link
  // row names must really exist. Otherwise a missing file would make the row pass even with the
  // scope wide open. The members are constructed before this runs, so the paths of `home_` are
  // ready.
  void SetUp() override {
    fs::create_directories(home_.webview_data());
    fs::create_directories(home_.webview_cache());
    servicetest::write_file(home_.webview_data() / "data.db", "data");
    servicetest::write_file(home_.webview_cache() / "cached", "cached");
    // The path `{DOWNLOAD}/webview` looks like part of Downloads but leads into the web view's
    // data. Its rows pass only if the resolved path is judged, not the text of the path.
    fs::create_directory_symlink(home_.webview_data(), home_.downloads() / "webview");
    // The source for the remove, rename and copy rows. It exists, so those calls cannot fail for
    // want of a file.
    servicetest::write_file(home_.downloads() / "keep.txt", "keep");
    servicetest::write_file(home_.outside() / "target.txt", "outside");
    // `escape` is a link to a folder and `linked.txt` a link to a file, so leaving the home is
    // tried in the middle of a path and at its end.
    fs::create_directory_symlink(home_.outside(), home_.home() / "escape");
    fs::create_symlink(home_.outside() / "target.txt", home_.home() / "linked.txt");
  }

  PrivateHome home_;
  ServiceApp app_;
};

// Keep the tables and this test in step: a new row that touches another existing file needs its
// own check below, since only the files named here are compared.
TEST_P(Grant, AllowsExactlyWhatTheGrantAndScopesAdmit) {
  const auto& c = GetParam();
  const auto answer = app_.call(c.command, nlohmann::json::parse(home_.expand(c.args)), c.window);
  // Comparing with a filled optional makes an answer whose `ok` is unset fail for allowed and
  // refused rows alike.
  EXPECT_EQ(answer->ok, std::optional<bool>(c.allowed)) << servicetest::describe(*answer);

  if (!c.written.empty()) {
    const fs::path written = home_.expand(c.written);
    // This works in both directions: an allowed write must have made the file, and a refused one
    // must not have. For links and dot-dot paths `written` names the place the write would have
    // reached, as `{OUTSIDE}/x` does for `{HOME}/escape/x`.
    EXPECT_EQ(fs::exists(written), c.allowed) << written;
  }
  // Whatever happened, nothing outside the scopes changed.
  EXPECT_EQ(servicetest::read_file(home_.outside() / "target.txt"), "outside");
  // The remove and rename rows give no `written`, so this is what shows that `keep.txt` is still
  // there with its content.
  EXPECT_EQ(servicetest::read_file(home_.downloads() / "keep.txt"), "keep");
  // A rename that went through would have made this file.
  EXPECT_EQ(fs::exists(home_.downloads() / "moved.txt"), false);
}

// GoogleTest needs the names of the cases to be unique and made of letters, digits and
// underscores, which the `name` fields of the rows keep to.
INSTANTIATE_TEST_SUITE_P(Calls, Grant, testing::ValuesIn(kCases), servicetest::CaseName());

// The refused calls come first, while the recorded effects are still zero, so an effect caused by
// a refusal cannot be mistaken for one of the allowed calls. The exact counts at the end then show
// that each allowed call acted once.
TEST(GrantEffects, RestartAndOpenerActOnlyWhenAllowed) {
  PrivateHome home;
  ServiceApp app;
  EXPECT_EQ(app.call("process|exit", {{"code", 0}})->ok, std::optional<bool>(false));
  EXPECT_EQ(app.call("opener|open_url", {{"url", "ftp://example.com/"}})->ok, std::optional<bool>(false));
  EXPECT_EQ(app.recorded().restarts, 0);
  EXPECT_TRUE(app.recorded().launched.empty());

  EXPECT_EQ(app.call("process|restart")->ok, std::optional<bool>(true));
  EXPECT_EQ(app.call("opener|open_url", {{"url", "mailto:a@example.com"}})->ok, std::optional<bool>(true));
  EXPECT_EQ(app.recorded().restarts, 1);
  EXPECT_EQ(app.recorded().launched, std::vector<std::string>{"mailto:a@example.com"});
  EXPECT_TRUE(app.backend().log->snapshot().empty()) << "no window request was made";
}

// Each call is stopped by a different rule: an operation that is not granted, a window that is not
// granted, a path outside the file scope and a URL outside the opener's scope. The messages must
// tell these apart, since `ok` is false for all four.
TEST(GrantEffects, RefusalsNameTheReason) {
  PrivateHome home;
  ServiceApp app;
  const auto exit = app.call("process|exit", {{"code", 0}});
  EXPECT_NE(exit->payload.find("process|exit not allowed"), std::string::npos) << exit->payload;
  // The same call is allowed from "main", so the window is the only reason to refuse it and the
  // message must name it.
  const auto window = app.call("process|restart", nlohmann::json::object(), "settings");
  EXPECT_NE(window->payload.find("not allowed on window \"settings\""), std::string::npos) << window->payload;
  // The file does not exist, yet the answer must be the scope's refusal and not a plain false,
  // which would tell the page what lies outside its folders.
  const auto scope = app.call("fs|exists", {{"path", (home.outside() / "x").string()}});
  EXPECT_NE(scope->payload.find("path not allowed by the file scope"), std::string::npos) << scope->payload;
  const auto ftp = app.call("opener|open_url", {{"url", "ftp://example.com/"}});
  EXPECT_EQ(ftp->payload, "Not allowed to open url ftp://example.com/");
}

}  // namespace

namespace {

// Checks that the assembled list has no service twice, that it holds the expected ones, and that
// an entry carries the operations its service declares.
TEST(Catalogue, IsAssembledFromWhatEachServiceDeclares) {
  const auto catalogue = webshell::platform_catalogue();
  std::set<std::string> names;
  // `insert` reports false in `second` when the name is already in the set, which is how a
  // repeated service is caught.
  for (const auto& entry : catalogue) EXPECT_TRUE(names.insert(entry.service).second) << entry.service << " twice";
  // The list is a minimum: a further service in the catalogue does not fail the test, while a lost
  // one does.
  for (const char* name : {"app", "event", "window", "path", "fs", "dialog", "opener", "process", "notification",
                           "updater", "autostart", "deep-link"}) {
    EXPECT_TRUE(names.contains(name)) << name;
  }
  const auto fs = std::find_if(catalogue.begin(), catalogue.end(), [](const auto& e) { return e.service == "fs"; });
  // This must stop the test, because the line below dereferences the iterator.
  ASSERT_NE(fs, catalogue.end());
  EXPECT_EQ(fs->operations, webshell::FsService::catalogue().operations);
}

// The same grant is resolved against two catalogues. With only the dialog service, `fs:allow-read`
// names an unknown service and the whole grant fails instead of losing that permission silently;
// with the file service it resolves.
TEST(Catalogue, AGrantIsResolvedOnlyAgainstTheCatalogueItIsGiven) {
  const nlohmann::json grant = {{"windows", {"main"}}, {"permissions", {"fs:allow-read"}}};
  const auto without = webshell::resolve_grant(grant, {webshell::DialogService::catalogue()});
  ASSERT_FALSE(without.ok());
  EXPECT_NE(without.message().find("unknown service"), std::string::npos) << without.message();
  const auto with = webshell::resolve_grant(grant, {webshell::FsService::catalogue()});
  ASSERT_TRUE(with.ok()) << with.message();
  EXPECT_TRUE(webshell::check_call(*with, "main", true, "fs", "read_file").ok());
  // `write_file` is in the catalogue but not covered by `fs:allow-read`, so the refusal names the
  // permission that would allow it. A service that is not in the catalogue is reported as not
  // found instead, as the dialog call below shows.
  EXPECT_EQ(webshell::check_call(*with, "main", true, "fs", "write_file").message(),
            "fs|write_file not allowed. Permissions associated with this command: fs:allow-write-file");
  EXPECT_EQ(webshell::check_call(*with, "main", true, "dialog", "open").message(), "Command dialog|open not found");
}

}  // namespace
