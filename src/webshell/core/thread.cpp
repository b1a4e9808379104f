/*
 * Runs one job on a pthread with a requested stack size and blocks until it ends. Each setup step
 * that fails returns its system text before the job starts. The job stays in the caller's frame,
 * so the new thread borrows it by address.
 */
#include "webshell/core/thread.hpp"

#include <cerrno>
#include <memory>

namespace webshell {

namespace {

void* thread_main(void* raw) {
  auto* job = static_cast<std::function<void()>*>(raw);
  (*job)();
  return nullptr;
}

class ThreadAttributes {
 public:
  ThreadAttributes() { valid_ = pthread_attr_init(&attr_) == 0; }
  ~ThreadAttributes() {
    if (valid_) pthread_attr_destroy(&attr_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  [[nodiscard]] bool valid() const { return valid_; }
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_{};
  bool valid_ = false;
};

// The pthread calls return their error code instead of setting errno, so the code is passed in.
std::string system_error(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> job) {
  ThreadAttributes attributes;
  if (!attributes.valid()) return make_error(system_error(ENOMEM));
  if (int code = pthread_attr_setstacksize(attributes.get(), stack_bytes); code != 0) {
    return make_error(system_error(code));
  }
  pthread_t thread{};
  if (int code = pthread_create(&thread, attributes.get(), &thread_main, &job); code != 0) {
    return make_error(system_error(code));
  }
  // The join keeps job alive while thread_main uses its address.
  pthread_join(thread, nullptr);
  return success();
}

}  // namespace webshell
