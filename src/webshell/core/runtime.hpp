// The asynchronous runtime: a worker pool for tasks and a separate pool for
// blocking jobs, created on first use and kept for the rest of the run.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "webshell/core/result.hpp"

namespace webshell {

class Runtime {
 public:
  // The process-wide runtime; creates its pools on the first call.
  static Runtime& get();

  // Runs `task` on a worker.
  void spawn(std::function<void()> task);

  // Runs `job` on the blocking pool and hands its result (or the runtime's
  // text for a job that failed with an exception) to `done`, on that pool.
  void spawn_blocking(std::function<Result<void>()> job, std::function<void(Result<void>)> done);

  // Hands the memory freed meanwhile back to the system once nothing has
  // asked again for half a second (after a burst of huge messages, say).
  void trim_when_idle();

  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

 private:
  Runtime();
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

// True once something has used the runtime.
bool runtime_started();

}  // namespace webshell
