// The embedded asset set: the built web application compiled into the
// executable as brotli streams, looked up by absolute path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "webshell/core/result.hpp"

namespace webshell {

struct EmbeddedAsset {
  std::string_view path;  // absolute, such as "/index.html"
  std::string_view mime;  // content type served with it
  std::span<const std::uint8_t> brotli;
  std::size_t size;              // decompressed size
  std::string_view script_hash;  // "'sha256-…'" for scripts, empty otherwise
};

using AssetLookup = const EmbeddedAsset* (*)(std::string_view path);

// A set of files with a lookup. The lookup must answer nullptr for anything
// that is not exactly one of the stored paths.
class AssetSet {
 public:
  AssetSet(std::span<const EmbeddedAsset> files, AssetLookup lookup) : files_(files), lookup_(lookup) {}

  [[nodiscard]] std::span<const EmbeddedAsset> files() const { return files_; }
  [[nodiscard]] const EmbeddedAsset* find(std::string_view path) const;

 private:
  std::span<const EmbeddedAsset> files_;
  AssetLookup lookup_;
};

// Longest request path the asset origin looks at; anything longer is a miss.
inline constexpr std::size_t kMaxAssetPathLength = 1024;

// Maps the path of a request to the page's origin onto a table path: drops
// the query and fragment, percent-decodes once, maps "/" to "/index.html".
// Paths with "..", "." or empty segments, backslashes, NUL or other control
// characters, or an encoded slash give nothing: they can never name a file
// outside the table, and the table holds none of them.
std::optional<std::string> normalise_asset_path(std::string_view request_path);

// Decompresses one stored file.
Result<std::string> decompress(const EmbeddedAsset& asset);

// What the asset origin answers for one request path.
struct AssetResponse {
  int status;  // 200 or 404
  std::string mime;
  std::string body;
};
AssetResponse serve_asset(const AssetSet& assets, std::string_view request_path);

}  // namespace webshell
