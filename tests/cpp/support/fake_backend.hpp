// A backend that runs no toolkit: it records every request so tests can see
// what the shell asked for, and lets a test inject failures.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "webshell/core/backend.hpp"

namespace fake {

using webshell::Result;

struct Log {
  std::mutex mutex;
  std::vector<std::string> calls;
  void add(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return calls;
  }
  void clear() {
    std::lock_guard lock(mutex);
    calls.clear();
  }
};

class Window final : public webshell::Window {
 public:
  Window(std::shared_ptr<Log> log, std::string label, std::vector<std::string> webviews)
      : log_(std::move(log)), label_(std::move(label)), webviews_(std::move(webviews)) {}

  [[nodiscard]] std::string label() const override { return label_; }
  [[nodiscard]] std::vector<std::string> webview_labels() const override { return webviews_; }
  Result<void> show() override { return record("show"); }
  Result<void> hide() override { return record("hide"); }
  Result<void> unminimize() override { return record("unminimize"); }
  Result<void> minimize() override { return record("minimize"); }
  Result<void> set_focus() override { return record("set_focus"); }
  Result<void> set_activation_token(std::string token) override { return record("activation_token:" + token); }
  Result<void> set_overlay_icon(const std::optional<webshell::Icon>& icon) override {
    return record(icon ? "set_overlay_icon" : "remove_overlay_icon");
  }
  Result<bool> is_visible() override { return true; }
  Result<bool> is_minimized() override { return false; }
  Result<bool> is_maximized() override { return false; }
  Result<bool> is_fullscreen() override { return false; }
  Result<bool> is_focused() override { return true; }
  Result<void> toggle_maximize() override { return record("toggle_maximize"); }
  Result<void> start_dragging() override { return record("start_dragging"); }
  Result<nlohmann::json> query(std::string_view what) override { return nlohmann::json(std::string(what)); }
  void emit(const std::string& event, const nlohmann::json& payload) override {
    log_->add(label_ + ":emit:" + event + ":" + payload.dump());
  }

  // Makes every request fail with `message` from now on.
  void fail_requests(std::string message) { failure_ = std::move(message); }

 private:
  Result<void> record(const std::string& what) {
    log_->add(label_ + ":" + what);
    if (failure_) return webshell::make_error(*failure_);
    return webshell::success();
  }

  std::shared_ptr<Log> log_;
  std::string label_;
  std::vector<std::string> webviews_;
  std::optional<std::string> failure_;
};

class Tray final : public webshell::TrayIcon {
 public:
  explicit Tray(webshell::TrayConfig given) : config(std::move(given)) {}
  [[nodiscard]] std::string id() const override { return config.id; }
  webshell::TrayConfig config;
};

class Backend final : public webshell::Backend {
 public:
  Backend() : log(std::make_shared<Log>()) {}

  void set_invoke_handler(std::function<void(webshell::Invocation)> handler) override { invoke = std::move(handler); }
  void set_window_event_handler(std::function<void(webshell::Window&, webshell::WindowEvent&)> handler) override {
    window_event = std::move(handler);
  }
  Result<std::shared_ptr<webshell::Window>> create_window(const webshell::WindowConfig& config,
                                                          const webshell::Manifest&) override {
    log->add("create_window:" + config.label);
    if (window_failure) return webshell::make_error(*window_failure);
    auto window = std::make_shared<Window>(log, config.label, std::vector<std::string>{config.label});
    created.push_back(window);
    return std::shared_ptr<webshell::Window>(window);
  }
  [[nodiscard]] std::vector<std::shared_ptr<webshell::Window>> windows() const override {
    return {created.begin(), created.end()};
  }
  int run(std::function<void()> on_ready) override {
    log->add("run");
    on_ready();
    drain();
    return exit_code.value_or(0);
  }
  bool request_exit(int code) override {
    log->add("request_exit:" + std::to_string(code));
    exit_code = code;
    return exit_can_be_posted;
  }
  Result<void> post(std::function<void()> task) override {
    std::lock_guard lock(tasks_mutex);
    tasks.push_back(std::move(task));
    return webshell::success();
  }
  [[nodiscard]] bool on_main_thread() const override { return true; }
  Result<std::shared_ptr<webshell::TrayIcon>> create_tray(webshell::TrayConfig config) override {
    log->add("create_tray:" + config.id);
    if (tray_failure) return webshell::make_error(*tray_failure);
    tray = std::make_shared<Tray>(std::move(config));
    return std::shared_ptr<webshell::TrayIcon>(tray);
  }
  [[nodiscard]] bool tray_on_screen() const override { return tray != nullptr && tray_visible; }
  void show_message_dialog(const webshell::MessageDialog& dialog, std::function<void(bool)> done) override {
    log->add("message_dialog:" + dialog.message);
    last_message_dialog = dialog;
    done(dialog_answer);
  }
  void show_save_dialog(const webshell::FileDialog& dialog,
                        std::function<void(std::optional<std::string>)> done) override {
    log->add("save_dialog:" + dialog.default_path.value_or(""));
    last_file_dialog = dialog;
    done(save_answer);
  }
  void show_open_dialog(const webshell::FileDialog& dialog,
                        std::function<void(std::vector<std::string>)> done) override {
    log->add("open_dialog");
    last_file_dialog = dialog;
    done(open_answer);
  }

  // Runs the posted main-thread tasks.
  void drain() {
    while (true) {
      std::function<void()> task;
      {
        std::lock_guard lock(tasks_mutex);
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
    }
  }

  // Adds a window by hand (with web views of other labels, for example).
  std::shared_ptr<Window> add_window(std::string label, std::vector<std::string> webviews) {
    auto window = std::make_shared<Window>(log, std::move(label), std::move(webviews));
    created.push_back(window);
    return window;
  }

  std::shared_ptr<Log> log;
  std::function<void(webshell::Invocation)> invoke;
  std::function<void(webshell::Window&, webshell::WindowEvent&)> window_event;
  std::vector<std::shared_ptr<Window>> created;
  std::shared_ptr<Tray> tray;
  std::optional<std::string> window_failure, tray_failure;
  std::optional<int> exit_code;
  bool exit_can_be_posted = true;
  bool tray_visible = true;  // whether the created tray icon counts as on screen
  bool dialog_answer = true;
  std::optional<std::string> save_answer;
  std::vector<std::string> open_answer;  // what the open dialog hands back; none: cancelled
  std::optional<webshell::MessageDialog> last_message_dialog;
  std::optional<webshell::FileDialog> last_file_dialog;
  std::mutex tasks_mutex;
  std::deque<std::function<void()>> tasks;
};

// A call as the page would make it, with its answer captured.
struct Answer {
  std::mutex mutex;
  std::optional<bool> ok;
  std::string payload;
  std::atomic<bool> parked{false};  // the call is never to be answered
};

inline webshell::Invocation call(std::string command, nlohmann::json args, const std::shared_ptr<Answer>& answer,
                                 std::string window = "main", bool local = true) {
  webshell::Responder responder(
      [answer](bool ok, std::string payload) {
        std::lock_guard lock(answer->mutex);
        answer->ok = ok;
        answer->payload = std::move(payload);
      },
      [answer] { answer->parked = true; });
  return webshell::Invocation{std::move(command), std::move(args), window, window, local, responder};
}

// Waits for the answer of a call that is answered from another thread (the
// runtime's pools); false when none came in time.
inline bool wait_for(const std::shared_ptr<Answer>& answer,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(answer->mutex);
      if (answer->ok) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace fake
