// The desktop entries and mimeapps.list the link schemes and autostart write,
// read back the way the desktop reads them (GLib), and the hand-over message.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "webshell/linux/glib_owned.hpp"
#include "webshell/linux/instance_socket.hpp"
#include "webshell/linux/xdg_entries.hpp"

namespace {

namespace fs = std::filesystem;
using webshell::desktop::DefaultHandler;

struct TempRoot {
  fs::path path;
  TempRoot() {
    std::string pattern = (fs::temp_directory_path() / "desktop-entries-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempRoot() {
    std::error_code error;
    fs::remove_all(path, error);
  }
  [[nodiscard]] webshell::desktop::XdgFolders folders() const {
    return {(path / "data").string(), (path / "config").string()};
  }
};

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// What the desktop runs for the entry: GLib's own reading of it, strict about
// the string escapes (a launcher that reports them says the entry "cannot be
// interpreted"), and GLib's check that the entry is a usable application.
std::vector<std::string> desktop_argv(const fs::path& entry) {
  const auto info =
      webshell::glib::ObjectPtr<GDesktopAppInfo>::adopt(g_desktop_app_info_new_from_filename(entry.c_str()));
  if (!info) return {"GLib cannot interpret " + entry.string()};
  webshell::glib::KeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), entry.c_str(), G_KEY_FILE_NONE, nullptr)) return {"unreadable"};
  webshell::glib::ErrorOut error;
  webshell::glib::CharPtr line(g_key_file_get_string(file.get(), "Desktop Entry", "Exec", error.out()));
  // GLib hands back a value even when it reports that it cannot interpret it.
  if (!line || error) return {std::string("Exec: ") + error.message()};
  gint argc = 0;
  gchar** raw = nullptr;
  if (!g_shell_parse_argv(line.get(), &argc, &raw, nullptr)) return {"Exec does not parse"};
  const webshell::glib::StrvPtr argv(raw);
  return {argv.get(), argv.get() + argc};
}

std::string default_for(const fs::path& mimeapps, const std::string& mime) {
  webshell::glib::KeyFilePtr list(g_key_file_new());
  if (!g_key_file_load_from_file(list.get(), mimeapps.c_str(), G_KEY_FILE_NONE, nullptr)) return {};
  webshell::glib::CharPtr id(g_key_file_get_string(list.get(), "Default Applications", mime.c_str(), nullptr));
  return id ? id.get() : "";
}

// GLib takes an entry only when its program exists, so the test makes one
// (GLib looks for it before it expands "%%", so the path has no "%").
std::string awkward_executable(const TempRoot& root) {
  const fs::path path = root.path / "my $HOME `x` \"q\" back\\slash" / "quorvelle";
  write(path, "#!/bin/sh\n");
  fs::permissions(path, fs::perms::owner_all);
  return path.string();
}

webshell::desktop::SchemeHandler handler(const std::string& executable = "/usr/bin/quorvelle") {
  return {"com.example.mail", "Mail", executable, {}};
}

TEST(DesktopEntries, ExecOfAnAwkwardPathReadsBackAsThatPath) {
  TempRoot root;
  const std::string executable = awkward_executable(root);
  ASSERT_TRUE(webshell::desktop::register_scheme(root.folders(), handler(executable), "quorvelle"));
  const fs::path entry = webshell::desktop::handler_entry_path(root.folders(), "com.example.mail");
  // The field code stays for the launcher to fill in.
  EXPECT_EQ(desktop_argv(entry), (std::vector<std::string>{executable, "%u"}));

  ASSERT_TRUE(webshell::desktop::enable_autostart(root.folders(), handler(executable), {"--hidden"}));
  EXPECT_EQ(desktop_argv(webshell::desktop::autostart_entry_path(root.folders(), "com.example.mail")),
            (std::vector<std::string>{executable, "--hidden"}));
}

TEST(DesktopEntries, ASymlinkedMimeappsListIsWrittenThroughItsLink) {
  TempRoot root;
  const fs::path target = root.path / "dotfiles/mimeapps.list";
  write(target, "[Default Applications]\ntext/plain=editor.desktop\n");
  const fs::path link = root.path / "config/mimeapps.list";
  fs::create_directories(link.parent_path());
  fs::create_symlink("../dotfiles/mimeapps.list", link);

  ASSERT_TRUE(webshell::desktop::register_scheme(root.folders(), handler(), "quorvelle"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(default_for(target, "x-scheme-handler/quorvelle"), "com.example.mail.desktop");
  EXPECT_EQ(default_for(target, "text/plain"), "editor.desktop");
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
}

struct MailtoCase {
  const char* name;
  bool other_installed;  // the other program's entry exists
  const char* expected;
};

class SharedScheme : public ::testing::TestWithParam<MailtoCase> {};

TEST_P(SharedScheme, IsTakenOnlyWhenNoOtherInstalledHandlerIsTheDefault) {
  TempRoot root;
  const fs::path mimeapps = root.path / "config/mimeapps.list";
  write(mimeapps, "[Default Applications]\nx-scheme-handler/mailto=other-mail.desktop\n");
  if (GetParam().other_installed) {
    write(root.path / "data/applications/other-mail.desktop",
          "[Desktop Entry]\nType=Application\nName=Other\nExec=other-mail %u\n");
  }
  ASSERT_TRUE(webshell::desktop::register_scheme(root.folders(), handler(), "mailto", DefaultHandler::WhenUnset));
  EXPECT_EQ(default_for(mimeapps, "x-scheme-handler/mailto"), GetParam().expected);
  // The program's own scheme is its own either way.
  ASSERT_TRUE(webshell::desktop::register_scheme(root.folders(), handler(), "quorvelle"));
  EXPECT_EQ(default_for(mimeapps, "x-scheme-handler/quorvelle"), "com.example.mail.desktop");
}

INSTANTIATE_TEST_SUITE_P(Choices, SharedScheme,
                         ::testing::Values(MailtoCase{"AnotherMailProgram", true, "other-mail.desktop"},
                                           MailtoCase{"AnUninstalledOne", false, "com.example.mail.desktop"}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(DesktopEntries, ASharedSchemeWithNoHandlerAtAllBecomesOurs) {
  TempRoot root;
  ASSERT_TRUE(webshell::desktop::register_scheme(root.folders(), handler(), "mailto", DefaultHandler::WhenUnset));
  EXPECT_EQ(default_for(root.path / "config/mimeapps.list", "x-scheme-handler/mailto"), "com.example.mail.desktop");
}

TEST(HandoverMessage, CarriesTheActivationTokenWhenThereIsOne) {
  using webshell::desktop::Handover;
  const Handover with{{"quorvelle", "quorvelle://mail/inbox/1"}, "/home/u", "token_TIME42"};
  auto parsed = webshell::desktop::parse_handover(webshell::desktop::encode_handover(with));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->args, with.args);
  EXPECT_EQ(parsed->activation_token, "token_TIME42");

  const Handover without{{"quorvelle"}, "/", {}};
  EXPECT_EQ(webshell::desktop::encode_handover(without).find("activationToken"), std::string::npos);
  EXPECT_FALSE(webshell::desktop::parse_handover(R"({"args":[],"cwd":"/","activationToken":7})"));
}

}  // namespace
