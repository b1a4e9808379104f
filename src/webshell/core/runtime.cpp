#include "webshell/core/runtime.hpp"

#include <asio/post.hpp>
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

void Runtime::spawn(std::function<void()> task) { asio::post(pools_->workers, std::move(task)); }

void Runtime::spawn_blocking(std::function<Result<void>()> job, std::function<void(Result<void>)> done) {
  const unsigned long id = next_job++;
  asio::post(pools_->blocking, [id, job = std::move(job), done = std::move(done)]() mutable {
    Result<void> result = success();
    try {
      result = job();
    } catch (const std::exception& error) {
      result = make_error("task " + std::to_string(id) + " panicked with message \"" + error.what() + "\"");
    } catch (...) {
      result = make_error("task " + std::to_string(id) + " panicked");
    }
    done(std::move(result));
  });
}

}  // namespace webshell
