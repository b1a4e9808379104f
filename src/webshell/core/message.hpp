// The platform-neutral half of the script bridge: what a message from the
// page must look like before anything acts on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "webshell/core/result.hpp"

namespace webshell {

// Largest message the bridge reads.
inline constexpr std::size_t kMaxMessageBytes = 64U * 1024U * 1024U;
// Deepest nesting of arrays and objects a message may hold; the page's real
// calls use a handful of levels, and deeper values would exhaust the stack
// wherever they are copied or walked.
inline constexpr std::size_t kMaxMessageDepth = 256;

struct BridgeMessage {
  std::int64_t id = 0;
  std::string cmd;
  nlohmann::json args;  // always an object
};

// How deeply arrays and objects nest in JSON text (strings are skipped).
std::size_t json_nesting_depth(std::string_view text);

// {"id": integer, "cmd": non-empty text, "args": object or null or absent};
// anything else is refused with the text the page receives.
Result<BridgeMessage> parse_bridge_message(std::string_view text);

}  // namespace webshell
