// Small helpers the services share: reading a call's arguments with a clear
// text for the page when they are wrong, and answering from results.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "webshell/core/arguments.hpp"
#include "webshell/core/invocation.hpp"
#include "webshell/core/result.hpp"

namespace webshell::service_support {

// The call's arguments are read by the one reader in the core.
using arguments::invalid_arg;
using arguments::optional_bool;
using arguments::optional_text;
using arguments::required_text;
using arguments::resource_id;

bool is_utf8(std::string_view text);
// A file name as the page can read it: names that are not UTF-8 get
// replacement characters rather than breaking the whole answer.
std::string readable_text(const std::string& text);

void answer(const Invocation& call, const Result<void>& result);
void answer(const Invocation& call, const Result<Json>& result);

// Runs `job` on the runtime's blocking pool and answers the call with its
// value or its error text; file and network work never holds up the window.
void answer_from_blocking_pool(const Invocation& call, std::function<Result<Json>()> job);

}  // namespace webshell::service_support
