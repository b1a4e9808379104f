#include "webshell/core/assets.hpp"

#include <brotli/decode.h>

namespace webshell {

const EmbeddedAsset* AssetSet::find(std::string_view path) const {
  if (lookup_ == nullptr || path.size() > kMaxAssetPathLength) return nullptr;
  return lookup_(path);
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> normalise_asset_path(std::string_view request_path) {
  if (request_path.size() > kMaxAssetPathLength) return std::nullopt;
  if (auto cut = request_path.find_first_of("?#"); cut != std::string_view::npos) {
    request_path = request_path.substr(0, cut);
  }
  if (request_path.empty() || request_path.front() != '/') return std::nullopt;

  std::string decoded;
  decoded.reserve(request_path.size());
  for (std::size_t i = 0; i < request_path.size(); ++i) {
    char c = request_path[i];
    if (c == '%') {
      if (i + 2 >= request_path.size()) return std::nullopt;
      int high = hex_value(request_path[i + 1]);
      int low = hex_value(request_path[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      // An encoded slash or backslash would let a segment hide a separator.
      if (c == '/' || c == '\\') return std::nullopt;
      i += 2;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '\\') return std::nullopt;
    decoded += c;
  }

  if (decoded == "/") return std::string("/index.html");

  // Every segment between slashes must be a plain name.
  std::size_t start = 1;
  while (start <= decoded.size()) {
    std::size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    std::string_view segment(decoded.data() + start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    start = end + 1;
  }
  return decoded;
}

Result<std::string> decompress(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  std::size_t decoded_size = out.size();
  if (asset.size == 0) return out;
  const auto status = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &decoded_size,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.size) {
    return make_error("asset " + std::string(asset.path) + " is corrupt");
  }
  return out;
}

AssetResponse serve_asset(const AssetSet& assets, std::string_view request_path) {
  auto path = normalise_asset_path(request_path);
  const EmbeddedAsset* asset = path ? assets.find(*path) : nullptr;
  if (asset == nullptr) return {404, "text/plain", "Not found"};
  auto body = decompress(*asset);
  if (!body) return {404, "text/plain", "Not found"};
  return {200, std::string(asset->mime), std::move(body).value()};
}

}  // namespace webshell
