#include "webshell/core/app.hpp"

#include <cstdlib>

#include "webshell/core/builtin.hpp"

namespace webshell {

void Service::invoke(App& app, const std::string& operation, const Invocation& call) {
  (void)app;
  call.responder.reject(name() + "|" + operation + " is not available on this platform");
}

AppBuilder& AppBuilder::service(std::unique_ptr<Service> service) {
  registrations_.push_back("service:" + service->name());
  services_.push_back(std::move(service));
  return *this;
}

AppBuilder& AppBuilder::command_handler(CommandHandler handler) {
  registrations_.emplace_back("command_handler");
  command_handlers_.push_back(std::move(handler));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  registrations_.emplace_back("setup");
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler) {
  registrations_.emplace_back("window_event");
  window_event_ = std::move(handler);
  return *this;
}

Result<std::unique_ptr<App>> AppBuilder::build(Manifest manifest, std::shared_ptr<Backend> backend) && {
  if (!backend) return make_error("no backend to run on");
  // The layer's own modules (app, event, window, ...) come after the program's services.
  for (auto& builtin : builtin_services()) services_.push_back(std::move(builtin));
  auto app = std::make_unique<App>(std::move(manifest), std::move(backend), std::move(services_), std::move(states_),
                                   std::move(command_handlers_), std::move(setup_), std::move(window_event_));
  if (auto initialised = app->initialise_services(); !initialised) return initialised.error();
  return app;
}

App::App(Manifest manifest, std::shared_ptr<Backend> backend, std::vector<std::unique_ptr<Service>> services,
         StateRegistry states, std::vector<CommandHandler> commands, SetupHook setup, WindowEventHandler window_event)
    : manifest_(std::move(manifest)),
      backend_(std::move(backend)),
      services_(std::move(services)),
      states_(std::move(states)),
      commands_(std::move(commands)),
      setup_(std::move(setup)),
      window_event_(std::move(window_event)) {
  backend_->set_invoke_handler([this](const Invocation& call) { dispatch(call); });
  backend_->set_window_event_handler(
      [this](Window& window, WindowEvent& event) { handle_window_event(window, event); });
}

Result<void> App::initialise_services() {
  for (auto& entry : services_) {
    if (auto result = entry->initialise(*this); !result) {
      return make_error("service " + entry->name() + " failed to start: " + result.message());
    }
  }
  return success();
}

Service* App::service_named(std::string_view name) {
  for (auto& entry : services_) {
    if (entry->name() == name) return entry.get();
  }
  return nullptr;
}

std::shared_ptr<Window> App::webview_window(std::string_view label) const {
  for (const auto& window : backend_->windows()) {
    for (const auto& webview : window->webview_labels()) {
      if (webview == label) return window;
    }
  }
  return nullptr;
}

int App::run(const std::function<void(const std::string&)>& fatal) {
  return backend_->run([this, &fatal] {
    for (const auto& config : manifest_.windows) {
      if (!config.create) continue;
      if (auto window = backend_->create_window(config, manifest_); !window) {
        fatal("Failed to setup app: " + window.message());
        return;
      }
    }
    if (setup_) {
      if (auto result = setup_(*this); !result) {
        fatal("Failed to setup app: error encountered during setup hook: " + result.message());
        return;
      }
    }
    for (auto& entry : services_) entry->ready(*this);
  });
}

void App::dispatch(const Invocation& call) {
  const auto bar = call.command.find('|');
  if (bar != std::string::npos) {
    const std::string service_name = call.command.substr(0, bar);
    const std::string operation = call.command.substr(bar + 1);
    if (auto allowed = check_call(manifest_.grant, call.window, call.local_origin, service_name, operation); !allowed) {
      call.responder.reject(allowed.message());
      return;
    }
    Service* target = service_named(service_name);
    if (target == nullptr) {
      call.responder.reject("Command " + call.command + " not found");
      return;
    }
    target->invoke(*this, operation, call);
    return;
  }
  for (const auto& handler : commands_) {
    if (handler(*this, call)) return;
  }
  call.responder.reject("Command " + call.command + " not found");
}

void App::emit(const std::string& event, const nlohmann::json& payload) {
  for (const auto& window : backend_->windows()) window->emit(event, payload);
  std::vector<EventListener> matching;
  {
    std::lock_guard lock(listeners_mutex_);
    auto [first, last] = listeners_.equal_range(event);
    for (auto it = first; it != last; ++it) matching.push_back(it->second);
  }
  const std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  for (const auto& listener : matching) listener(text);
}

void App::listen(const std::string& event, EventListener listener) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.emplace(event, std::move(listener));
}

void App::exit(int code) {
  if (!backend_->request_exit(code)) std::exit(code);
}

void App::handle_window_event(Window& window, WindowEvent& event) {
  if (window_event_) window_event_(*this, window, event);
}

}  // namespace webshell
