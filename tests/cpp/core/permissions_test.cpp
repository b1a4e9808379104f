#include "webshell/core/permissions.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "build_manifest.hpp"
#include "webshell/core/operations.hpp"
#include "webshell/services/platform_services.hpp"

namespace {

using webshell::BaseFolders;
using webshell::ResolvedGrant;

ResolvedGrant resolved_grant() {
  auto grant = webshell::resolve_grant(quorvelle::grant_document(), webshell::platform_catalogue());
  EXPECT_TRUE(grant.ok()) << (grant.ok() ? "" : grant.message());
  return grant.value();
}

// What the web application in the window `main` may call, service by service.
const std::map<std::string, std::set<std::string>> kExpected = {
    {"app",
     {"version", "name", "shell_version", "identifier", "package_kind", "register_listener", "remove_listener",
      "supports_multiple_windows"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",
      "available_monitors",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "hide",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "scene_identifier",
      "set_focus",
      "show",
      "start_dragging",
      "theme",
      "title",
      "toggle_maximize",
      "unminimize"}},
    {"autostart", {"enable", "disable", "is_enabled"}},
    {"deep-link", {"get_current"}},
    {"dialog", {"message", "open", "save"}},
    {"fs",
     {"exists", "mkdir", "open", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "write", "write_file"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
      "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
      "register_listener", "remove_active", "request_permission", "show"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"process", {"restart"}},
    {"updater", {"check", "download", "install", "download_and_install"}},
};

TEST(Grant, ResolvesToExactlyTheGrantedOperations) {
  const auto grant = resolved_grant();
  std::size_t total = 0;
  for (const auto& [service, operations] : grant.allowed) {
    SCOPED_TRACE(service);
    ASSERT_TRUE(kExpected.contains(service)) << "unexpected service in the grant";
    EXPECT_EQ(operations, kExpected.at(service));
    total += operations.size();
  }
  EXPECT_EQ(grant.allowed.size(), kExpected.size());
  EXPECT_EQ(total, 138U);
  EXPECT_EQ(grant.windows, std::set<std::string>{"main"});
  EXPECT_TRUE(grant.local_only);
}

struct CallCase {
  const char* window;
  bool local;
  const char* service;
  const char* operation;
  bool allowed;
};

class GrantCheck : public ::testing::TestWithParam<CallCase> {};

TEST_P(GrantCheck, AllowsOnlyWhatTheGrantNames) {
  static const auto grant = resolved_grant();
  const auto& c = GetParam();
  const auto result = webshell::check_call(grant, c.window, c.local, c.service, c.operation);
  EXPECT_EQ(result.ok(), c.allowed) << c.service << "|" << c.operation << " from " << c.window;
  if (!result.ok()) {
    EXPECT_FALSE(result.message().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, GrantCheck,
    ::testing::Values(
        CallCase{"main", true, "process", "restart", true}, CallCase{"main", true, "process", "exit", false},
        CallCase{"main", true, "window", "close", false}, CallCase{"main", true, "window", "set_title", false},
        CallCase{"main", true, "window", "start_dragging", true}, CallCase{"main", true, "fs", "remove", false},
        CallCase{"main", true, "fs", "rename", false}, CallCase{"main", true, "fs", "copy_file", false},
        CallCase{"main", true, "fs", "write_file", true}, CallCase{"main", true, "opener", "open_path", false},
        CallCase{"main", true, "updater", "download_and_install", true},
        CallCase{"main", false, "updater", "check", false}, CallCase{"other", true, "updater", "check", false},
        CallCase{"main", true, "nosuch", "thing", false}));

TEST(Grant, UnknownPermissionsAreErrors) {
  for (const char* bad : {"window:allow-fly", "nosuch:default", "window", "fs:scope"}) {
    auto grant =
        webshell::resolve_grant({{"windows", {"main"}}, {"permissions", {bad}}}, webshell::platform_catalogue());
    EXPECT_FALSE(grant.ok()) << bad;
  }
}

// The layer's own modules offer operations outside their default sets, which
// a grant may still name one by one.
TEST(Grant, NamesModuleOperationsOutsideTheDefaultSet) {
  for (const char* permission : {"app:allow-set-theme", "window:allow-close", "window:allow-set-enabled",
                                 "webview:allow-print", "webview:allow-create-webview-window"}) {
    auto grant =
        webshell::resolve_grant({{"windows", {"main"}}, {"permissions", {permission}}}, webshell::platform_catalogue());
    EXPECT_TRUE(grant.ok()) << permission << ": " << (grant.ok() ? "" : grant.message());
  }
}

const BaseFolders kFolders = {
    {"APPCONFIG", "/home/u/.config/com.dulvex.quorvelle"},
    {"APPDATA", "/home/u/.local/share/com.dulvex.quorvelle"},
    {"APPLOCALDATA", "/home/u/.local/share/com.dulvex.quorvelle"},
    {"APPCACHE", "/home/u/.cache/com.dulvex.quorvelle"},
    {"APPLOG", "/home/u/.local/share/com.dulvex.quorvelle/logs"},
    {"HOME", "/home/u"},
    {"DOWNLOAD", "/home/u/Downloads"},
    {"DESKTOP", "/home/u/Desktop"},
    {"DOCUMENT", "/home/u/Documents"},
    {"TEMP", "/tmp"},
};

struct PathCase {
  const char* path;
  bool allowed;
};

class FileScope : public ::testing::TestWithParam<PathCase> {};

TEST_P(FileScope, DenyWinsOverAllow) {
  static const auto grant = resolved_grant();
  const auto& scope = grant.scopes.at("fs");
  EXPECT_EQ(webshell::path_in_scope(scope, kFolders, GetParam().path), GetParam().allowed) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileScope,
    ::testing::Values(PathCase{"/home/u/Downloads/report.pdf", true}, PathCase{"/home/u/notes/a.txt", true},
                      PathCase{"/home/u/.config/com.dulvex.quorvelle", true},
                      PathCase{"/home/u/.local/share/com.dulvex.quorvelle/EBWebView/Default/x", false},
                      PathCase{"/home/u/.local/share/com.dulvex.quorvelle/EBWebView/localstorage", false},
                      PathCase{"/tmp/x", true}, PathCase{"/home/u", false}, PathCase{"/etc/passwd", false},
                      PathCase{"/home/other/x", false}, PathCase{"relative/x", false}, PathCase{"", false}));

TEST(OpenerScope, AdmitsTheFourSchemesOnly) {
  static const auto grant = resolved_grant();
  const auto& scope = grant.scopes.at("opener");
  for (const char* url : {"mailto:a@b.c", "tel:+123", "http://example.com/x", "https://example.com/a/b?c=d"}) {
    EXPECT_TRUE(webshell::url_in_scope(scope, url)) << url;
  }
  for (const char* url : {"ftp://example.com/x", "file:///etc/passwd", "/etc/passwd", "javascript:alert(1)",
                          "HTTPS://example.com", "quorvelle://mail/inbox"}) {
    EXPECT_FALSE(webshell::url_in_scope(scope, url)) << url;
  }
}

TEST(Glob, StarsWithinAndAcrossFolders) {
  EXPECT_TRUE(webshell::glob_match("/a/**", "/a/b/c", false));
  EXPECT_FALSE(webshell::glob_match("/a/**", "/a", false));
  EXPECT_TRUE(webshell::glob_match("/a/*.txt", "/a/b.txt", false));
  EXPECT_FALSE(webshell::glob_match("/a/*.txt", "/a/b/c.txt", false));
  EXPECT_TRUE(webshell::glob_match("http://*", "http://x/y/z", true));
}

// A service's table gives its catalogue entry: every row is offered, the
// default set and the named sets are the rows that say so.
struct ToyService {};

void toy_handler(ToyService&, webshell::App&, const std::string&, const webshell::Invocation&) {}

TEST(OperationTable, GivesTheCatalogueEntry) {
  using webshell::InDefaultSet;
  static constexpr webshell::Operation<ToyService> table[] = {
      {"read", &toy_handler, InDefaultSet::Yes, "allow-reading"},
      {"write", &toy_handler, InDefaultSet::No, "allow-writing"},
      {"peek", &toy_handler, InDefaultSet::Yes},
      {"erase", nullptr, InDefaultSet::No},
  };
  const auto entry = webshell::catalogue_of<ToyService>("toy", table);
  EXPECT_EQ(entry.service, "toy");
  EXPECT_EQ(entry.operations, (std::vector<std::string>{"read", "write", "peek", "erase"}));
  EXPECT_EQ(entry.default_set, (std::vector<std::string>{"read", "peek"}));
  EXPECT_EQ(entry.sets, (std::map<std::string, std::vector<std::string>>{{"allow-reading", {"read"}},
                                                                         {"allow-writing", {"write"}}}));
  const auto grant = webshell::resolve_grant({{"windows", {"main"}}, {"permissions", {"toy:default"}}}, {entry});
  ASSERT_TRUE(grant.ok()) << grant.message();
  EXPECT_TRUE(webshell::check_call(*grant, "main", true, "toy", "peek").ok());
  EXPECT_FALSE(webshell::check_call(*grant, "main", true, "toy", "write").ok());
}

}  // namespace
