/*
 * Checks the web assets built into the program against the build folder they came from, then the
 * path rules and answers used to serve them. The table from `embedded_assets()` is compared with
 * the files on disk in both directions, and its entries are unpacked with `decompress` before
 * their bytes are looked at. `normalise_asset_path` is tested alone as a table of requests, and
 * `serve_asset` end to end by status, type and body. The last test swaps in a hand-made table
 * holding one broken entry.
 */
#include "webshell/core/assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace webshell::generated {
webshell::AssetSet embedded_assets();
}

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Looking up each file on disk proves nothing is missing from the table. The equal counts at the
// end prove it holds nothing extra, such as a leftover from an earlier build.
TEST(EmbeddedAssets, EveryBuiltFileRoundTripsByteForByte) {
  const auto assets = webshell::generated::embedded_assets();
  std::size_t on_disk = 0;
  for (const auto& entry : fs::recursive_directory_iterator(QUORVELLE_DIST_DIR)) {
    if (!entry.is_regular_file()) continue;
    ++on_disk;
    // Table keys are rooted and use forward slashes, so `assets/a.js` under the build folder is
    // looked up as `/assets/a.js`.
    const std::string path = "/" + fs::relative(entry.path(), QUORVELLE_DIST_DIR).generic_string();
    SCOPED_TRACE(path);
    const auto* asset = assets.find(path);
    ASSERT_NE(asset, nullptr);
    auto body = webshell::decompress(*asset);
    ASSERT_TRUE(body.ok());
    EXPECT_EQ(body.value(), read_file(entry.path()));
  }
  EXPECT_EQ(assets.files().size(), on_disk);
  EXPECT_NE(assets.find("/index.html"), nullptr);
}

TEST(EmbeddedAssets, ScriptsCarryTheirPolicyHashAndHashedNamesKeepTheirForm) {
  const auto assets = webshell::generated::embedded_assets();
  const std::regex hashed(R"(^/assets/[A-Za-z0-9_.-]+-[A-Za-z0-9_-]{8}\.(js|css|png|svg|woff2?)$)");
  // A SHA-256 digest is 32 bytes, which base64 writes as 43 characters and one `=`; the single
  // quotes are part of a policy source.
  const std::regex policy(R"(^'sha256-[A-Za-z0-9+/]{43}='$)");
  for (const auto& file : assets.files()) {
    const std::string path(file.path);
    SCOPED_TRACE(path);
    if (path.starts_with("/assets/")) {
      EXPECT_TRUE(std::regex_match(path, hashed));
    }
    const bool script = path.ends_with(".js");
    EXPECT_EQ(!file.script_hash.empty(), script);
    if (script) {
      EXPECT_TRUE(std::regex_match(std::string(file.script_hash), policy));
    }
  }
  EXPECT_EQ(assets.find("/index.html")->mime, "text/html");
}

TEST(EmbeddedAssets, ReleaseBuildCarriesNoTestProbe) {
  // The integration tests' page build listens for a control socket; the
  // release build must not contain it.
  const auto assets = webshell::generated::embedded_assets();
  for (const auto& file : assets.files()) {
    // The search runs on the unpacked body, since the text would not show up in compressed bytes.
    auto body = webshell::decompress(file);
    ASSERT_TRUE(body.ok());
    EXPECT_EQ(body.value().find(QUORVELLE_TEST_PROBE_URL), std::string::npos) << file.path;
  }
}

struct PathCase {
  std::string request;
  std::optional<std::string> expected;
};

class RequestPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(RequestPaths, NeverEscapeTheTable) {
  EXPECT_EQ(webshell::normalise_asset_path(GetParam().request), GetParam().expected) << GetParam().request;
}

// Escapes are judged after decoding: `%20` becomes a space, but `%2e%2e`, `%2f`, `%5c` and `%00`
// are refused like the characters they stand for. Dot segments are refused, not resolved, so
// `/assets/../index.html` has no answer although it would stay inside the table. Cut-off or
// non-hex escapes and over-long paths are refused too.
INSTANTIATE_TEST_SUITE_P(
    Paths, RequestPaths,
    ::testing::Values(PathCase{"/", "/index.html"}, PathCase{"/index.html", "/index.html"},
                      PathCase{"/index.html?v=1#top", "/index.html"},
                      PathCase{"/assets/a-12345678.js", "/assets/a-12345678.js"}, PathCase{"/a%20b.png", "/a b.png"},
                      PathCase{"/../etc/passwd", std::nullopt}, PathCase{"/assets/../index.html", std::nullopt},
                      PathCase{"/%2e%2e/etc/passwd", std::nullopt}, PathCase{"/assets/%2e%2e%2fx", std::nullopt},
                      PathCase{"/a%2fb", std::nullopt}, PathCase{"/a\\b", std::nullopt},
                      PathCase{"/a%5cb", std::nullopt}, PathCase{"//x", std::nullopt},
                      PathCase{"/./index.html", std::nullopt}, PathCase{"/x%00.html", std::nullopt},
                      PathCase{"/x%zz", std::nullopt}, PathCase{"/x%4", std::nullopt},
                      PathCase{"relative", std::nullopt}, PathCase{"", std::nullopt},
                      PathCase{"/" + std::string(5000, 'a'), std::nullopt}));

TEST(ServeAsset, AnswersTheFileOrNotFound) {
  const auto assets = webshell::generated::embedded_assets();
  const auto index = webshell::serve_asset(assets, "/?x=1");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.mime, "text/html");
  EXPECT_NE(index.body.find("startup-splash"), std::string::npos);
  for (const char* path : {"/nope.js", "/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/index.html/"}) {
    const auto missing = webshell::serve_asset(assets, path);
    EXPECT_EQ(missing.status, 404) << path;
  }
  EXPECT_EQ(webshell::serve_asset(assets, "/" + std::string(100000, 'x')).status, 404);
}

TEST(ServeAsset, CorruptStreamIsAMissNotACrash) {
  static const std::uint8_t garbage[] = {1, 2, 3, 4, 5};
  // Static because the asset set refers to this object by address and the lookup below uses it
  // without a capture.
  static const webshell::EmbeddedAsset broken{"/broken.txt", "text/plain", garbage, 64, ""};
  const webshell::AssetSet assets({&broken, 1}, [](std::string_view path) -> const webshell::EmbeddedAsset* {
    return path == "/broken.txt" ? &broken : nullptr;
  });
  EXPECT_FALSE(webshell::decompress(broken).ok());
  EXPECT_EQ(webshell::serve_asset(assets, "/broken.txt").status, 404);
}

}  // namespace
