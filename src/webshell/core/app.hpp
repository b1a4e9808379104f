// The application object: services in registration order, managed state, the
// command handler, the setup hook and the window-event handler, over one
// backend. Every call from a page enters through `dispatch`.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "webshell/core/backend.hpp"
#include "webshell/core/invocation.hpp"
#include "webshell/core/manifest.hpp"
#include "webshell/core/result.hpp"
#include "webshell/core/state.hpp"

namespace webshell {

class App;

// A service of the layer: it initialises during the build, in registration
// order, and answers the operations named "<name>|<operation>".
class Service {
 public:
  virtual ~Service() = default;
  [[nodiscard]] virtual std::string name() const = 0;
  virtual Result<void> initialise(App& app) {
    (void)app;
    return success();
  }
  // Called once the loop runs and the manifest's windows exist.
  virtual void ready(App& app) { (void)app; }
  // Handles one granted operation; the default knows none.
  virtual void invoke(App& app, const std::string& operation, const Invocation& call);
};

// Answers true when it took the call (and will answer it), false otherwise.
using CommandHandler = std::function<bool(App&, const Invocation&)>;
using SetupHook = std::function<Result<void>(App&)>;
using WindowEventHandler = std::function<void(App&, Window&, WindowEvent&)>;
using EventListener = std::function<void(const std::string& payload)>;

class AppBuilder {
 public:
  AppBuilder() = default;

  AppBuilder& service(std::unique_ptr<Service> service);
  template <class T>
  AppBuilder& manage(T value, std::string name) {
    auto shared = std::make_shared<T>(std::move(value));
    if (states_.manage<T>(std::move(shared))) registrations_.push_back("state:" + std::move(name));
    return *this;
  }
  AppBuilder& command_handler(CommandHandler handler);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& on_window_event(WindowEventHandler handler);

  // What was registered, in order ("service:single-instance", "state:…", …).
  [[nodiscard]] const std::vector<std::string>& registrations() const { return registrations_; }

  // Builds the application; the services initialise here, in order. A service
  // may end the process (the single-instance hand-over).
  Result<std::unique_ptr<App>> build(Manifest manifest, std::shared_ptr<Backend> backend) &&;

 private:
  std::vector<std::unique_ptr<Service>> services_;
  StateRegistry states_;
  std::vector<CommandHandler> command_handlers_;
  SetupHook setup_;
  WindowEventHandler window_event_;
  std::vector<std::string> registrations_;
};

class App {
 public:
  App(Manifest manifest, std::shared_ptr<Backend> backend, std::vector<std::unique_ptr<Service>> services,
      StateRegistry states, std::vector<CommandHandler> commands, SetupHook setup, WindowEventHandler window_event);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  [[nodiscard]] const Manifest& manifest() const { return manifest_; }
  [[nodiscard]] Backend& backend() { return *backend_; }
  [[nodiscard]] const StateRegistry& states() const { return states_; }
  template <class T>
  [[nodiscard]] std::shared_ptr<T> state() const {
    return states_.get<T>();
  }

  template <class S>
  [[nodiscard]] S* service() {
    for (auto& entry : services_) {
      if (auto* typed = dynamic_cast<S*>(entry.get())) return typed;
    }
    return nullptr;
  }
  [[nodiscard]] Service* service_named(std::string_view name);

  // The web view labelled `label` and the window that holds it.
  [[nodiscard]] std::shared_ptr<Window> webview_window(std::string_view label) const;
  [[nodiscard]] std::vector<std::shared_ptr<Window>> windows() const { return backend_->windows(); }

  // Runs the loop: creates the manifest's windows, calls the setup hook and
  // the services' ready step, then returns the loop's exit code. A failure to
  // create a window or of the hook is fatal and reported through `fatal`.
  int run(const std::function<void(const std::string&)>& fatal);

  // Entry point for every call from a page.
  void dispatch(const Invocation& call);

  // Events: to every web view, and to native listeners of the same name.
  void emit(const std::string& event, const nlohmann::json& payload);
  void listen(const std::string& event, EventListener listener);

  // Asks the loop to end; when that cannot be posted, ends the process.
  void exit(int code);

  // Posts to the main thread; errors are the caller's to ignore.
  Result<void> run_on_main_thread(std::function<void()> task) { return backend_->post(std::move(task)); }

  void handle_window_event(Window& window, WindowEvent& event);

 private:
  friend class AppBuilder;
  Result<void> initialise_services();

  Manifest manifest_;
  std::shared_ptr<Backend> backend_;
  std::vector<std::unique_ptr<Service>> services_;
  StateRegistry states_;
  std::vector<CommandHandler> commands_;
  SetupHook setup_;
  WindowEventHandler window_event_;
  std::mutex listeners_mutex_;
  std::multimap<std::string, EventListener> listeners_;
};

}  // namespace webshell
