/*
 * Checks a page's message in order of cost: size first, then nesting depth by a flat scan of the
 * text, then the JSON parse and its fields. Each failed check returns at once with an error, so a
 * BridgeMessage comes back only when every check has passed.
 */
#include "webshell/core/message.hpp"

namespace webshell {

std::size_t json_nesting_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      // Brackets inside a string do not count: {"a":"[["} has depth 1.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        // The character after a backslash is skipped, so \" does not end the string.
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The text may not be valid JSON yet; a stray closing bracket leaves the unsigned depth at 0
      // instead of wrapping it round.
      --depth;
    }
  }
  return deepest;
}

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  if (text.size() > kMaxMessageBytes) return make_error("invalid message: larger than 64 MiB");
  // Checked on the text, before any value is built.
  if (json_nesting_depth(text) > kMaxMessageDepth) {
    return make_error("invalid message: nested deeper than " + std::to_string(kMaxMessageDepth) + " levels");
  }
  // With exceptions off, bad text gives a discarded value, tested next.
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return make_error("invalid message: not a JSON object");
  const auto id = parsed.find("id");
  const auto cmd = parsed.find("cmd");
  if (id == parsed.end() || !id->is_number_integer()) return make_error("invalid message: no id");
  if (cmd == parsed.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return make_error("invalid message: no command name");
  }
  BridgeMessage message;
  message.id = id->get<std::int64_t>();
  message.cmd = cmd->get<std::string>();
  message.args = nlohmann::json::object();
  if (auto given = parsed.find("args"); given != parsed.end() && !given->is_null()) {
    if (!given->is_object()) return make_error("invalid message: args must be an object");
    message.args = std::move(*given);
  }
  return message;
}

}  // namespace webshell
