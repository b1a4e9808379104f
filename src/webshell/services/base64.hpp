// Base64 (RFC 4648, with padding) for the bytes the page and the file service
// exchange inside JSON. Decoding is strict: a stray character is an error,
// never silently skipped, so damaged data cannot be written as if it were whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/core/result.hpp"

namespace webshell::base64 {

std::string encode(std::span<const std::uint8_t> bytes);
Result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace webshell::base64
