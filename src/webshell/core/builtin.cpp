#include "webshell/core/builtin.hpp"

#include <atomic>
#include <filesystem>

#include "webshell/core/arguments.hpp"
#include "webshell/core/folders.hpp"

namespace webshell {

namespace {

class AppModule final : public Service {
 public:
  [[nodiscard]] std::string name() const override { return "app"; }
  void invoke(App& app, const std::string& op, const Invocation& call) override {
    const auto& manifest = app.manifest();
    if (op == "version") return call.responder.resolve(manifest.package.version);
    if (op == "name") return call.responder.resolve(manifest.package.name);
    if (op == "shell_version") return call.responder.resolve(kShellVersion);
    if (op == "identifier") return call.responder.resolve(manifest.identifier);
    if (op == "package_kind") {
      return call.responder.resolve(manifest.bundle_type ? Json(*manifest.bundle_type) : Json(nullptr));
    }
    if (op == "supports_multiple_windows") return call.responder.resolve(false);
    if (op == "register_listener" || op == "remove_listener") return call.responder.resolve(nullptr);
    Service::invoke(app, op, call);
  }
};

// Listening happens in the page; the shell only hands out ids so that a
// listener can be removed again, and relays what pages emit.
class EventModule final : public Service {
 public:
  [[nodiscard]] std::string name() const override { return "event"; }
  void invoke(App& app, const std::string& op, const Invocation& call) override {
    const auto event = arguments::non_empty_text(call, "event", op);
    if (!event) return call.responder.reject(event.message());
    if (op == "listen") return call.responder.resolve(next_id_++);
    if (op == "unlisten") return call.responder.resolve(nullptr);
    if (op == "emit" || op == "emit_to") {
      const auto payload = call.args.find("payload");
      app.emit(*event, payload == call.args.end() ? Json(nullptr) : *payload);
      return call.responder.resolve(nullptr);
    }
    Service::invoke(app, op, call);
  }

 private:
  std::atomic<long> next_id_{1};
};

class WindowModule final : public Service {
 public:
  [[nodiscard]] std::string name() const override { return "window"; }
  void invoke(App& app, const std::string& op, const Invocation& call) override {
    const auto given = arguments::optional_text(call, "label", op);
    if (!given) return call.responder.reject(given.message());
    const std::string label = given->value_or(call.window);
    std::shared_ptr<Window> window;
    for (const auto& candidate : app.windows()) {
      if (candidate->label() == label) window = candidate;
    }
    if (!window) return call.responder.reject("window not found");
    const auto& responder = call.responder;
    if (op == "show") return responder.answer(window->show());
    if (op == "hide") return responder.answer(window->hide());
    if (op == "set_focus") return responder.answer(window->set_focus());
    if (op == "unminimize") return responder.answer(window->unminimize());
    if (op == "toggle_maximize" || op == "internal_toggle_maximize") return responder.answer(window->toggle_maximize());
    if (op == "start_dragging") return responder.answer(window->start_dragging());
    if (op == "is_visible") return responder.answer(window->is_visible());
    if (op == "is_minimized") return responder.answer(window->is_minimized());
    if (op == "is_maximized") return responder.answer(window->is_maximized());
    if (op == "is_fullscreen") return responder.answer(window->is_fullscreen());
    if (op == "is_focused") return responder.answer(window->is_focused());
    if (op == "get_all_windows") {
      Json labels = Json::array();
      for (const auto& each : app.windows()) labels.push_back(each->label());
      return call.responder.resolve(labels);
    }
    responder.answer(window->query(op));
  }
};

class PathModule final : public Service {
 public:
  [[nodiscard]] std::string name() const override { return "path"; }
  void invoke(App& app, const std::string& op, const Invocation& call) override {
    namespace fs = std::filesystem;
    if (op == "join") {
      const auto paths = arguments::text_list(call, "paths", op);
      if (!paths) return call.responder.reject(paths.message());
      fs::path joined;
      for (const auto& part : *paths) joined /= part;
      return call.responder.resolve(joined.lexically_normal().string());
    }
    if (op == "resolve") return resolve(call);
    if (op == "resolve_directory") {
      // The file service owns the base folders, so the page learns exactly
      // the folders its file scope is checked against.
      if (Service* files = app.service_named("fs")) return files->invoke(app, op, call);
      return call.responder.reject("path|resolve_directory needs the file service");
    }
    const auto path = arguments::required_text(call, "path", op);
    if (!path) return call.responder.reject(path.message());
    const fs::path p(*path);
    if (op == "basename") return call.responder.resolve(p.filename().string());
    if (op == "dirname") return call.responder.resolve(p.parent_path().string());
    if (op == "extname") return call.responder.resolve(p.extension().string().substr(p.has_extension() ? 1 : 0));
    if (op == "is_absolute") return call.responder.resolve(p.is_absolute());
    if (op == "normalize") return call.responder.resolve(p.lexically_normal().string());
    Service::invoke(app, op, call);
  }

 private:
  // Like a shell's cd through each path in turn, from the working folder:
  // an absolute path starts over. The answer is absolute and normalised.
  static void resolve(const Invocation& call) {
    namespace fs = std::filesystem;
    const auto paths = arguments::text_list(call, "paths", "resolve");
    if (!paths) return call.responder.reject(paths.message());
    std::error_code error;
    fs::path resolved = fs::current_path(error);
    if (error) resolved = "/";
    for (const auto& part : *paths) resolved /= part;
    call.responder.resolve(folders::normalise_absolute(resolved.string()));
  }
};

// Open files and readers belong to the file service; closing one goes there.
class ResourcesModule final : public Service {
 public:
  [[nodiscard]] std::string name() const override { return "resources"; }
  void invoke(App& app, const std::string& op, const Invocation& call) override {
    if (op == "close") {
      if (Service* files = app.service_named("fs")) return files->invoke(app, "close", call);
      return call.responder.reject("resources|close needs the file service");
    }
    Service::invoke(app, op, call);
  }
};

class NamedModule final : public Service {
 public:
  explicit NamedModule(std::string name) : name_(std::move(name)) {}
  [[nodiscard]] std::string name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace

std::vector<std::unique_ptr<Service>> builtin_services() {
  std::vector<std::unique_ptr<Service>> modules;
  modules.push_back(std::make_unique<AppModule>());
  modules.push_back(std::make_unique<EventModule>());
  modules.push_back(std::make_unique<WindowModule>());
  modules.push_back(std::make_unique<PathModule>());
  modules.push_back(std::make_unique<ResourcesModule>());
  for (const char* name : {"webview", "image", "menu", "tray"}) {
    modules.push_back(std::make_unique<NamedModule>(name));
  }
  return modules;
}

std::vector<ServiceCatalogue> builtin_catalogue() {
  std::vector<ServiceCatalogue> all;
  all.push_back(
      service_catalogue("app",
                        {"version", "name", "shell_version", "identifier", "package_kind", "register_listener",
                         "remove_listener", "supports_multiple_windows", "show", "hide", "set_theme",
                         "default_window_icon", "fetch_data_store_identifiers", "remove_data_store"},
                        {"version", "name", "shell_version", "identifier", "package_kind", "register_listener",
                         "remove_listener", "supports_multiple_windows"}));
  all.push_back(
      service_catalogue("event", {"emit", "emit_to", "listen", "unlisten"}, {"emit", "emit_to", "listen", "unlisten"}));
  all.push_back(service_catalogue("image", {"from_bytes", "from_path", "new", "rgba", "size"},
                                  {"from_bytes", "from_path", "new", "rgba", "size"}));
  const std::vector<std::string> menu_ops = {"append",
                                             "create_default",
                                             "get",
                                             "insert",
                                             "is_checked",
                                             "is_enabled",
                                             "items",
                                             "new",
                                             "popup",
                                             "prepend",
                                             "remove",
                                             "remove_at",
                                             "set_accelerator",
                                             "set_as_app_menu",
                                             "set_as_help_menu_for_nsapp",
                                             "set_as_window_menu",
                                             "set_as_windows_menu_for_nsapp",
                                             "set_checked",
                                             "set_enabled",
                                             "set_icon",
                                             "set_text",
                                             "text"};
  all.push_back(service_catalogue("menu", menu_ops, menu_ops));
  const std::vector<std::string> path_ops = {"basename", "dirname",   "extname", "is_absolute",
                                             "join",     "normalize", "resolve", "resolve_directory"};
  all.push_back(service_catalogue("path", path_ops, path_ops));
  all.push_back(service_catalogue("resources", {"close"}, {"close"}));
  const std::vector<std::string> tray_ops = {"get_by_id",
                                             "new",
                                             "remove_by_id",
                                             "set_icon",
                                             "set_icon_as_template",
                                             "set_icon_with_as_template",
                                             "set_menu",
                                             "set_show_menu_on_left_click",
                                             "set_temp_dir_path",
                                             "set_title",
                                             "set_tooltip",
                                             "set_visible"};
  all.push_back(service_catalogue("tray", tray_ops, tray_ops));
  all.push_back(
      service_catalogue("webview",
                        {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size",
                         "create_webview", "create_webview_window", "webview_close", "set_webview_size",
                         "set_webview_position", "set_webview_focus", "set_webview_zoom", "print", "reparent"},
                        {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}));
  const std::vector<std::string> window_reads = {
      "activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"};
  std::vector<std::string> window_ops = window_reads;
  for (const char* op : {"hide",
                         "set_focus",
                         "show",
                         "start_dragging",
                         "toggle_maximize",
                         "unminimize",
                         "close",
                         "destroy",
                         "maximize",
                         "minimize",
                         "unmaximize",
                         "set_title",
                         "set_size",
                         "set_position",
                         "set_fullscreen",
                         "set_always_on_top",
                         "set_decorations",
                         "set_resizable",
                         "center",
                         "set_min_size",
                         "set_max_size",
                         "set_icon",
                         "request_user_attention",
                         "set_enabled"}) {
    window_ops.emplace_back(op);
  }
  all.push_back(service_catalogue("window", window_ops, window_reads));
  return all;
}

}  // namespace webshell
