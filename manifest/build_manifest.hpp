// The application manifest of Quorvelle, built from the data compiled in.
#pragma once

#include "webshell/core/assets.hpp"
#include "webshell/core/invocation.hpp"
#include "webshell/core/manifest.hpp"
#include "webshell/core/result.hpp"

namespace quorvelle {

// Builds the manifest around the embedded asset set. Called once at start.
webshell::Result<webshell::Manifest> build_manifest(const webshell::AssetSet& assets);

// The grant document as compiled in (for tests of what it resolves to).
nlohmann::json grant_document();

}  // namespace quorvelle
