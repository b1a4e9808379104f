// The desktop launcher entry's count, over the session bus.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "webshell/core/result.hpp"

namespace webshell::desktop {

// Shows `count` on the application's launcher entry, or hides it when none.
Result<void> update_launcher_entry(const std::string& identifier, std::optional<std::int64_t> count);

}  // namespace webshell::desktop
