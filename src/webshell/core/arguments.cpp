#include "webshell/core/arguments.hpp"

#include <limits>

namespace webshell::arguments {

std::string invalid_arg(const std::string& key, const std::string& operation, const std::string& expected) {
  return "invalid args `" + key + "` for command `" + operation + "`: expected " + expected;
}

Result<std::optional<std::string>> optional_text(const Invocation& call, const std::string& key,
                                                 const std::string& operation) {
  const auto found = call.args.find(key);
  if (found == call.args.end() || found->is_null()) return std::optional<std::string>{};
  if (!found->is_string()) return make_error(invalid_arg(key, operation, "a text"));
  return std::optional<std::string>{found->get<std::string>()};
}

Result<std::string> required_text(const Invocation& call, const std::string& key, const std::string& operation) {
  auto text = optional_text(call, key, operation);
  if (!text) return text.error();
  if (!text.value()) return make_error(invalid_arg(key, operation, "a text"));
  return std::move(*text.value());
}

Result<std::string> non_empty_text(const Invocation& call, const std::string& key, const std::string& operation) {
  const auto found = call.args.find(key);
  if (found == call.args.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
    return make_error(invalid_arg(key, operation, "a non-empty text"));
  }
  return found->get<std::string>();
}

Result<std::vector<std::string>> text_list(const Invocation& call, const std::string& key,
                                           const std::string& operation) {
  const auto found = call.args.find(key);
  if (found == call.args.end() || !found->is_array()) return make_error(invalid_arg(key, operation, "a list of texts"));
  std::vector<std::string> texts;
  for (const auto& item : *found) {
    if (!item.is_string()) return make_error(invalid_arg(key, operation, "a list of texts"));
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

Result<std::optional<bool>> optional_bool(const Invocation& call, const std::string& key,
                                          const std::string& operation) {
  const auto found = call.args.find(key);
  if (found == call.args.end() || found->is_null()) return std::optional<bool>{};
  if (!found->is_boolean()) return make_error(invalid_arg(key, operation, "true or false"));
  return std::optional<bool>{found->get<bool>()};
}

Result<std::uint64_t> resource_id(const Invocation& call, const std::string& key, const std::string& operation,
                                  const std::string& expected) {
  const auto found = call.args.find(key);
  if (found == call.args.end() || !found->is_number_unsigned())
    return make_error(invalid_arg(key, operation, expected));
  return found->get<std::uint64_t>();
}

namespace {

std::string invalid_args(const std::string& command, const char* key, const std::string& reason) {
  return "invalid args `" + std::string(key) + "` for command `" + command + "`: " + reason;
}

const Json* find_key(const Json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

std::string missing(const std::string& command, const char* key) {
  return invalid_args(command, key, "command " + command + " missing required key " + key);
}

// The JSON reader's own words for a value of the wrong type.
std::string type_mismatch(const Json& value, const char* expected) {
  return "[json.exception.type_error.302] type must be " + std::string(expected) + ", but is " + value.type_name();
}

}  // namespace

Result<std::uint32_t> read_u32(const Json& args, const std::string& command, const char* key) {
  const Json* value = find_key(args, key);
  if (value == nullptr) return make_error(missing(command, key));
  if (value->is_number_integer()) {
    // Parsed JSON keeps non-negative integers unsigned; both kinds are checked.
    const bool fits = value->is_number_unsigned()
                          ? value->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                          : value->get<std::int64_t>() >= 0 &&
                                value->get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
    if (fits) return static_cast<std::uint32_t>(value->get<std::uint64_t>());
    return make_error(invalid_args(
        command, key,
        "[json.exception.out_of_range.406] number " + value->dump() + " does not fit an unsigned 32-bit integer"));
  }
  if (value->is_number_float()) {
    return make_error(invalid_args(
        command, key, "[json.exception.type_error.302] type must be an integer, but is number " + value->dump()));
  }
  return make_error(invalid_args(command, key, type_mismatch(*value, "number")));
}

Result<bool> read_bool(const Json& args, const std::string& command, const char* key) {
  const Json* value = find_key(args, key);
  if (value == nullptr) return make_error(missing(command, key));
  if (!value->is_boolean()) return make_error(invalid_args(command, key, type_mismatch(*value, "boolean")));
  return value->get<bool>();
}

Result<std::string> read_text(const Json& args, const std::string& command, const char* key) {
  const Json* value = find_key(args, key);
  if (value == nullptr) return make_error(missing(command, key));
  if (!value->is_string()) return make_error(invalid_args(command, key, type_mismatch(*value, "string")));
  return value->get<std::string>();
}

}  // namespace webshell::arguments
