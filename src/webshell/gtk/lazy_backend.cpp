#include "webshell/gtk/lazy_backend.hpp"

#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "webshell/core/library.hpp"
#include "webshell/gtk/module_entry.hpp"

namespace webshell::gtk {

namespace {

std::string module_next_to_executable() { return next_to_executable(kModuleFile); }

class LazyBackend final : public Backend {
 public:
  LazyBackend(BackendOptions options, std::string module_path)
      : options_(std::move(options)),
        module_path_(module_path.empty() ? module_next_to_executable() : std::move(module_path)),
        main_thread_(std::this_thread::get_id()) {}

  void set_invoke_handler(std::function<void(Invocation)> handler) override {
    std::lock_guard lock(mutex_);
    invoke_ = std::move(handler);
    if (real_) real_->set_invoke_handler(invoke_);
  }
  void set_window_event_handler(std::function<void(Window&, WindowEvent&)> handler) override {
    std::lock_guard lock(mutex_);
    window_event_ = std::move(handler);
    if (real_) real_->set_window_event_handler(window_event_);
  }

  Result<std::shared_ptr<Window>> create_window(const WindowConfig& config, const Manifest& manifest) override {
    auto real = load();
    if (!real) return real.error();
    return real.value()->create_window(config, manifest);
  }
  [[nodiscard]] std::vector<std::shared_ptr<Window>> windows() const override {
    auto real = loaded();
    return real ? real->windows() : std::vector<std::shared_ptr<Window>>{};
  }
  int run(std::function<void()> on_ready) override {
    auto real = load();
    if (!real) {
      on_ready();  // creating the window fails with the loader's error, which ends start-up
      return 1;
    }
    return real.value()->run(std::move(on_ready));
  }
  bool request_exit(int code) override {
    auto real = loaded();
    return real && real->request_exit(code);
  }
  Result<void> post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (real_) return real_->post(std::move(task));
    pending_.push_back(std::move(task));
    return success();
  }
  [[nodiscard]] bool on_main_thread() const override {
    auto real = loaded();
    return real ? real->on_main_thread() : std::this_thread::get_id() == main_thread_;
  }
  Result<std::shared_ptr<TrayIcon>> create_tray(TrayConfig config) override {
    auto real = load();
    if (!real) return real.error();
    return real.value()->create_tray(std::move(config));
  }
  [[nodiscard]] bool tray_on_screen() const override {
    auto real = loaded();
    return real && real->tray_on_screen();
  }
  void show_message_dialog(const MessageDialog& dialog, std::function<void(bool)> done) override {
    auto real = load();
    if (!real) return done(false);
    real.value()->show_message_dialog(dialog, std::move(done));
  }
  void show_save_dialog(const FileDialog& dialog, std::function<void(std::optional<std::string>)> done) override {
    auto real = load();
    if (!real) return done(std::nullopt);
    real.value()->show_save_dialog(dialog, std::move(done));
  }
  void show_open_dialog(const FileDialog& dialog, std::function<void(std::vector<std::string>)> done) override {
    auto real = load();
    if (!real) return done({});
    real.value()->show_open_dialog(dialog, std::move(done));
  }

 private:
  std::shared_ptr<Backend> loaded() const {
    std::lock_guard lock(mutex_);
    return real_;
  }

  Result<std::shared_ptr<Backend>> load() {
    std::lock_guard lock(mutex_);
    if (real_) return real_;
    if (!failure_.empty()) return make_error(failure_);
    // The module stays loaded for the life of the process: its objects do.
    auto module = OptionalLibrary::open(module_path_, "the desktop backend");
    if (!module) {
      failure_ = module.message();
      return make_error(failure_);
    }
    auto entry = module->function<ModuleEntry>(kModuleEntry);
    if (entry == nullptr) {
      failure_ = "the desktop backend " + module_path_ + " has no entry point";
      return make_error(failure_);
    }
    std::shared_ptr<Backend> real;
    std::string error;
    entry(options_, real, error);
    if (!real) {
      failure_ = error.empty() ? "the desktop backend could not start" : error;
      return make_error(failure_);
    }
    if (invoke_) real->set_invoke_handler(invoke_);
    if (window_event_) real->set_window_event_handler(window_event_);
    while (!pending_.empty()) {
      (void)real->post(std::move(pending_.front()));
      pending_.pop_front();
    }
    real_ = real;
    return real_;
  }

  BackendOptions options_;
  std::string module_path_;
  std::thread::id main_thread_;
  mutable std::mutex mutex_;
  std::shared_ptr<Backend> real_;
  std::string failure_;
  std::function<void(Invocation)> invoke_;
  std::function<void(Window&, WindowEvent&)> window_event_;
  std::deque<std::function<void()>> pending_;
};

}  // namespace

std::shared_ptr<Backend> make_lazy_backend(BackendOptions options, std::string module_path) {
  return std::make_shared<LazyBackend>(std::move(options), std::move(module_path));
}

}  // namespace webshell::gtk
