#include "webshell/core/runtime.hpp"

#include <malloc.h>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <exception>
#include <thread>

namespace webshell {

namespace {
std::atomic<bool> started{false};
std::atomic<unsigned long> next_job{1};
}  // namespace

struct Runtime::Pools {
  asio::thread_pool workers{std::max(2U, std::thread::hardware_concurrency())};
  asio::thread_pool blocking{16};
  std::atomic<long> in_flight{0};
  std::atomic<unsigned long> idle_since{0};  // bumped each time the pool falls idle

  // Each pool thread keeps the memory its jobs freed in an arena of its own;
  // once the pool has been idle for a moment that memory goes back to the
  // system, so a burst of calls does not leave the shell larger for good.
  void fell_idle() {
    const unsigned long generation = ++idle_since;
    auto timer = std::make_shared<asio::steady_timer>(workers.get_executor(), std::chrono::milliseconds(500));
    timer->async_wait([this, timer, generation](const std::error_code& error) {
      if (error || in_flight.load() != 0 || idle_since.load() != generation) return;
      ::malloc_trim(0);
    });
  }
};

Runtime::Runtime() : pools_(std::make_unique<Pools>()) { started = true; }

Runtime::~Runtime() = default;

Runtime& Runtime::get() {
  // Never destroyed: tasks may still run while the process exits.
  static Runtime* runtime = [] {
    static std::aligned_storage_t<sizeof(Runtime), alignof(Runtime)> storage;
    return ::new (&storage) Runtime();
  }();
  return *runtime;
}

bool runtime_started() { return started.load(); }

void Runtime::trim_when_idle() { pools_->fell_idle(); }

void Runtime::spawn(std::function<void()> task) { asio::post(pools_->workers, std::move(task)); }

void Runtime::spawn_blocking(std::function<Result<void>()> job, std::function<void(Result<void>)> done) {
  const unsigned long id = next_job++;
  ++pools_->in_flight;
  asio::post(pools_->blocking, [pools = pools_.get(), id, job = std::move(job), done = std::move(done)]() mutable {
    Result<void> result = success();
    try {
      result = job();
    } catch (const std::exception& error) {
      result = make_error("task " + std::to_string(id) + " panicked with message \"" + error.what() + "\"");
    } catch (...) {
      result = make_error("task " + std::to_string(id) + " panicked");
    }
    done(std::move(result));
    // What the job and its answer held is released before the pool may trim.
    job = nullptr;
    done = nullptr;
    if (--pools->in_flight == 0) pools->fell_idle();
  });
}

}  // namespace webshell
