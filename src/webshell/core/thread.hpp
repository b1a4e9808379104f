// Runs one job on a thread of its own with a chosen stack size and waits for it.
#pragma once

#include <pthread.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "webshell/core/result.hpp"

namespace webshell {

// Starts a thread with `stack_bytes` of stack, runs `job` there and joins it.
// Fails (with the system's text) only when the thread cannot be created.
Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> job);

}  // namespace webshell
