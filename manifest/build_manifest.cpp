/*
 * Turns JSON documents and icon bytes compiled into the program into the manifest the shell starts
 * from. build_manifest parses the configuration, copies the icon, converts each window entry
 * through window_from, collects script hashes from the asset set and resolves the permission grant
 * against the platform's catalogue. Required keys are read with at(), which throws when they are
 * absent, while optional ones go through field() with a default. Exceptions raised on the way
 * become an error result in build_manifest, but grant_document called on its own lets them
 * through.
 */
#include "build_manifest.hpp"

#include "webshell/services/platform_services.hpp"

#include <span>
#include <string>

namespace quorvelle::manifest_data {
// These return views, not copies. build_manifest parses the JSON and copies the icon bytes out of
// them.
std::span<const unsigned char> config_json();
std::span<const unsigned char> grant_json();
std::span<const unsigned char> window_icon_rgba();
std::span<const unsigned char> window_icon_png();
}  // namespace quorvelle::manifest_data

namespace quorvelle {

namespace {

using webshell::Json;
using webshell::make_error;

// Works from the two ends of the span, so the data needs no terminating NUL. Malformed JSON
// throws.
Json parse(std::span<const unsigned char> bytes) { return Json::parse(bytes.begin(), bytes.end()); }

// Absent and null both give the fallback, but a value of an unfit type throws: for "width", null
// gives 800 while the string "900" raises an error. Callers name T so that a literal such as
// "index.html" becomes a std::string and not a pointer.
template <class T>
T field(const Json& object, const char* key, T fallback) {
  auto found = object.find(key);
  return found == object.end() || found->is_null() ? fallback : found->get<T>();
}

// Only the label is required. Every other key may be missing, and the defaults written here then
// decide how the window looks and behaves.
webshell::WindowConfig window_from(const Json& w) {
  webshell::WindowConfig config;
  config.label = w.at("label").get<std::string>();
  config.url = field<std::string>(w, "url", "index.html");
  config.title = field<std::string>(w, "title", "");
  config.width = field<int>(w, "width", 800);
  config.height = field<int>(w, "height", 600);
  // The size limits have no fallback here: without the key, the member keeps the value
  // WindowConfig gives it. Unlike with field(), a null that is present throws.
  if (w.contains("minWidth")) config.min_width = w["minWidth"].get<int>();
  if (w.contains("minHeight")) config.min_height = w["minHeight"].get<int>();
  if (w.contains("maxWidth")) config.max_width = w["maxWidth"].get<int>();
  if (w.contains("maxHeight")) config.max_height = w["maxHeight"].get<int>();
  config.center = field<bool>(w, "center", false);
  // Taken only as an array of exactly four numbers, copied in order. A colour string or an array
  // of three is passed over and the default background stays.
  if (auto bg = w.find("backgroundColor"); bg != w.end() && bg->is_array() && bg->size() == 4) {
    config.background = {(*bg)[0].get<std::uint8_t>(), (*bg)[1].get<std::uint8_t>(), (*bg)[2].get<std::uint8_t>(),
                         (*bg)[3].get<std::uint8_t>()};
  }
  config.visible = field<bool>(w, "visible", true);
  config.decorations = field<bool>(w, "decorations", true);
  config.resizable = field<bool>(w, "resizable", true);
  config.maximizable = field<bool>(w, "maximizable", true);
  config.minimizable = field<bool>(w, "minimizable", true);
  config.closable = field<bool>(w, "closable", true);
  config.focus = field<bool>(w, "focus", true);
  config.focusable = field<bool>(w, "focusable", true);
  config.shadow = field<bool>(w, "shadow", true);
  config.fullscreen = field<bool>(w, "fullscreen", false);
  config.maximized = field<bool>(w, "maximized", false);
  config.transparent = field<bool>(w, "transparent", false);
  config.always_on_top = field<bool>(w, "alwaysOnTop", false);
  config.always_on_bottom = field<bool>(w, "alwaysOnBottom", false);
  config.visible_on_all_workspaces = field<bool>(w, "visibleOnAllWorkspaces", false);
  config.skip_taskbar = field<bool>(w, "skipTaskbar", false);
  config.content_protected = field<bool>(w, "contentProtected", false);
  config.drag_drop_enabled = field<bool>(w, "dragDropEnabled", true);
  config.javascript = field<bool>(w, "javascript", true);
  config.zoom_hotkeys = field<bool>(w, "zoomHotkeysEnabled", false);
  config.browser_extensions = field<bool>(w, "browserExtensionsEnabled", false);
  config.incognito = field<bool>(w, "incognito", false);
  // A null or any other value that is not a string leaves the theme as constructed.
  if (auto theme = w.find("theme"); theme != w.end() && theme->is_string()) config.theme = theme->get<std::string>();
  config.create = field<bool>(w, "create", true);
  return config;
}

}  // namespace

// Parses the document afresh on each call, so the caller owns the result.
Json grant_document() { return parse(manifest_data::grant_json()); }

webshell::Result<webshell::Manifest> build_manifest(const webshell::AssetSet& assets) {
  // The helpers report bad data by throwing; the one handler at the end turns that into a Result,
  // so callers check a single kind of failure.
  try {
    const Json config = parse(manifest_data::config_json());
    webshell::Manifest manifest;
    manifest.package.name = config.at("productName").get<std::string>();
    manifest.package.version = config.at("version").get<std::string>();
    manifest.package.authors = config.at("package").at("authors").get<std::string>();
    manifest.package.description = config.at("package").at("description").get<std::string>();
    manifest.identifier = config.at("identifier").get<std::string>();
    manifest.bundle_icons = config.at("bundle").at("icon").get<std::vector<std::string>>();

    webshell::Icon icon;
    const auto rgba = manifest_data::window_icon_rgba();
    const auto png = manifest_data::window_icon_png();
    icon.rgba.assign(rgba.begin(), rgba.end());
    icon.png.assign(png.begin(), png.end());
    icon.width = 32;
    icon.height = 32;
    // The dimensions are fixed above, so the pixel data must match them: 32 x 32 pixels of 4 bytes
    // make 4096 bytes. An icon of another size needs both changed together.
    if (icon.rgba.size() != 32U * 32U * 4U) return make_error("the default window icon is not 32 x 32 RGBA");
    manifest.default_window_icon = std::move(icon);

    // Windows keep the order of the configuration. One bad entry fails the whole manifest.
    for (const auto& window : config.at("app").at("windows")) manifest.windows.push_back(window_from(window));
    manifest.services = config.at("services");

    const auto& security = config.at("app").at("security");
    // A missing or null policy leaves the manifest's own value in place.
    if (auto csp = security.find("csp"); csp != security.end() && csp->is_string()) {
      manifest.security.csp = csp->get<std::string>();
    }
    manifest.security.global_api = field<bool>(config.at("app"), "withGlobalApi", false);
    // Files without a script hash are skipped, so no empty entry reaches the policy's list.
    for (const auto& file : assets.files()) {
      if (!file.script_hash.empty()) manifest.security.script_hashes.emplace_back(file.script_hash);
    }

    // Resolving reports failure through its result and not by throwing, so it needs its own check.
    // The message is passed on with the context added.
    auto grant = webshell::resolve_grant(grant_document(), webshell::platform_catalogue());
    if (!grant) return make_error("the permission grant does not resolve: " + grant.message());
    manifest.grant = std::move(grant).value();
    manifest.assets = assets;
    // Set by the build; when it is empty, bundle_type keeps its initial value.
    if (const std::string kind = QUORVELLE_BUNDLE_TYPE; !kind.empty()) manifest.bundle_type = kind;
    return manifest;
  } catch (const std::exception& error) {
    return make_error(std::string("the application manifest is invalid: ") + error.what());
  }
}

}  // namespace quorvelle
