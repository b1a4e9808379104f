// The one reader of call arguments. Two families share it: the services'
// readers, whose errors read "invalid args `key` for command `op`: expected
// …", and the program's commands' readers, whose errors carry the JSON
// reader's own description of the mismatch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "webshell/core/invocation.hpp"
#include "webshell/core/result.hpp"

namespace webshell::arguments {

// "invalid args `path` for command `write_file`: expected a text"
std::string invalid_arg(const std::string& key, const std::string& operation, const std::string& expected);

// Absent or null gives nothing; another type is an error.
Result<std::optional<std::string>> optional_text(const Invocation& call, const std::string& key,
                                                 const std::string& operation);
Result<std::string> required_text(const Invocation& call, const std::string& key, const std::string& operation);
// A text that must not be empty; missing, another type or "" is an error.
Result<std::string> non_empty_text(const Invocation& call, const std::string& key, const std::string& operation);
// A list whose every item is a text.
Result<std::vector<std::string>> text_list(const Invocation& call, const std::string& key,
                                           const std::string& operation);
Result<std::optional<bool>> optional_bool(const Invocation& call, const std::string& key, const std::string& operation);
// A non-negative integer naming something the shell keeps (an open file, an offered update).
Result<std::uint64_t> resource_id(const Invocation& call, const std::string& key, const std::string& operation,
                                  const std::string& expected);

// The commands' readers.
Result<std::uint32_t> read_u32(const Json& args, const std::string& command, const char* key);
Result<bool> read_bool(const Json& args, const std::string& command, const char* key);
Result<std::string> read_text(const Json& args, const std::string& command, const char* key);

}  // namespace webshell::arguments
