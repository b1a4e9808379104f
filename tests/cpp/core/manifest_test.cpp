/*
 * Pins the values of the program's manifest, so that a change to its identity, window, services or
 * page security has to be made here as well. The `manifest()` helper builds it from the embedded
 * assets, and each test takes a copy of its own and reads one area of it. Service settings are
 * compared as JSON, the rest as typed fields.
 */
#include <gtest/gtest.h>

#include "build_manifest.hpp"

namespace webshell::generated {
webshell::AssetSet embedded_assets();
}

namespace {

webshell::Manifest manifest() {
  auto built = quorvelle::build_manifest(webshell::generated::embedded_assets());
  // Uses EXPECT because ASSERT returns without a value, which does not compile in this function.
  // The message is read on failure alone.
  EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.message());
  return std::move(built).value();
}

TEST(Manifest, Identity) {
  const auto m = manifest();
  EXPECT_EQ(m.package.name, "Quorvelle");
  EXPECT_EQ(m.package.version, "1.0.0");
  EXPECT_EQ(m.identifier, "com.dulvex.quorvelle");
  EXPECT_EQ(m.package.authors, "DLV");
  EXPECT_EQ(m.package.description, "Quorvelle — minimal cross-platform mail client");
  EXPECT_EQ(m.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                      "icons/icon.icns", "icons/icon.ico"}));
  // Stops the test here if there is no icon, since the lines below look inside the optional.
  ASSERT_TRUE(m.default_window_icon.has_value());
  EXPECT_EQ(m.default_window_icon->width, 32);
  EXPECT_EQ(m.default_window_icon->height, 32);
  // Four bytes a pixel: 32 x 32 x 4 = 4096.
  EXPECT_EQ(m.default_window_icon->rgba.size(), 32U * 32U * 4U);
  // A PNG file starts with one non-text byte and then the letters `PNG`, so bytes 1 to 3 are
  // compared.
  EXPECT_EQ(std::string(m.default_window_icon->png.begin() + 1, m.default_window_icon->png.begin() + 4), "PNG");
}

TEST(Manifest, TheOneWindow) {
  const auto m = manifest();
  ASSERT_EQ(m.windows.size(), 1U);
  const auto& w = m.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Quorvelle");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 780);
  EXPECT_EQ(w.min_width, 720);
  EXPECT_EQ(w.min_height, 480);
  EXPECT_FALSE(w.max_width.has_value());
  EXPECT_FALSE(w.max_height.has_value());
  EXPECT_FALSE(w.center);
  EXPECT_EQ(w.background.r, 255);
  EXPECT_EQ(w.background.g, 255);
  EXPECT_EQ(w.background.b, 255);
  EXPECT_EQ(w.background.a, 255);
  EXPECT_TRUE(w.visible && w.decorations && w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.focus && w.focusable && w.shadow && w.drag_drop_enabled && w.javascript);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top || w.always_on_bottom);
  EXPECT_FALSE(w.visible_on_all_workspaces || w.skip_taskbar || w.content_protected);
  EXPECT_FALSE(w.zoom_hotkeys || w.browser_extensions || w.incognito);
  EXPECT_FALSE(w.theme.has_value());
  // Compares addresses: the lookup returns a pointer to the manifest's own entry, not to a copy.
  EXPECT_EQ(m.window("main"), &m.windows.front());
}

TEST(Manifest, ServiceSettings) {
  const auto m = manifest();
  // A flat list of strings makes a JSON array here, not an object, so the order of the schemes
  // counts too.
  EXPECT_EQ(m.services["deep-link"]["desktop"]["schemes"], (nlohmann::json{"quorvelle", "mailto"}));
  const auto& updater = m.services["updater"];
  // The manifest keeps the `{{...}}` placeholders as they are written; they are not yet filled in
  // at this stage.
  EXPECT_EQ(updater["endpoints"][0].get<std::string>(),
            std::string(QUORVELLE_TEST_DEFAULT_SERVER) + "/api/v1/updates/{{target}}/{{arch}}/{{current_version}}");
  EXPECT_EQ(updater["windows"]["installMode"], "passive");
  const auto key = updater["pubkey"].get<std::string>();
  // Checks the key's form and not its value: 152 characters, a multiple of four, all from the
  // base64 alphabet.
  EXPECT_EQ(key.size(), 152U);
  EXPECT_EQ(key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
}

TEST(Manifest, PageSecurity) {
  const auto m = manifest();
  EXPECT_FALSE(m.security.csp.has_value());
  EXPECT_FALSE(m.security.global_api);
  // There must be as many script hashes as `.js` files in the table, so adding a script without
  // its hash fails.
  std::size_t scripts = 0;
  for (const auto& file : m.assets->files()) scripts += std::string_view(file.path).ends_with(".js") ? 1U : 0U;
  EXPECT_EQ(m.security.script_hashes.size(), scripts);
}

}  // namespace
