// The web application's files as compiled in, with the perfect-hash lookup
// generated from their paths.
#include <cstring>

#include "webshell/core/assets.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wregister"
#include "asset_lookup.inc"
#pragma GCC diagnostic pop

namespace webshell::generated {

// The position of a file in this span is what the index of a hash entry refers to, so both have to
// come from the same set of files.
std::span<const EmbeddedAsset> embedded_files();

namespace {
// Finds the path's hash entry, then uses its index in the file table. An unknown path gives null,
// as does an index past the end: with 10 files, 9 is the last one accepted.
const EmbeddedAsset* lookup(std::string_view path) {
  const AssetPathEntry* entry = AssetPathHash::find(path.data(), path.size());
  if (entry == nullptr) return nullptr;
  const auto files = embedded_files();
  const auto index = static_cast<std::size_t>(entry->index);
  return index < files.size() ? &files[index] : nullptr;
}
}  // namespace

AssetSet embedded_assets() { return AssetSet(embedded_files(), &lookup); }

}  // namespace webshell::generated
