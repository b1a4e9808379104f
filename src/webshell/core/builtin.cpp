#include "webshell/core/builtin.hpp"

#include <atomic>
#include <filesystem>
#include <span>
#include <string_view>

#include "webshell/core/arguments.hpp"
#include "webshell/core/folders.hpp"
#include "webshell/core/operations.hpp"

namespace webshell {

namespace {

namespace fs = std::filesystem;

class AppModule final : public TableService<AppModule> {
 public:
  static constexpr std::string_view kName = "app";
  static std::span<const Operation<AppModule>> operations() {
    using Self = AppModule;
    static constexpr Operation<Self> table[] = {
        {"version",
         [](Self&, App& app, const std::string&, const Invocation& call) {
           call.responder.resolve(app.manifest().package.version);
         },
         InDefaultSet::Yes},
        {"name",
         [](Self&, App& app, const std::string&, const Invocation& call) {
           call.responder.resolve(app.manifest().package.name);
         },
         InDefaultSet::Yes},
        {"shell_version",
         [](Self&, App&, const std::string&, const Invocation& call) { call.responder.resolve(kShellVersion); },
         InDefaultSet::Yes},
        {"identifier",
         [](Self&, App& app, const std::string&, const Invocation& call) {
           call.responder.resolve(app.manifest().identifier);
         },
         InDefaultSet::Yes},
        {"package_kind",
         [](Self&, App& app, const std::string&, const Invocation& call) {
           const auto& kind = app.manifest().bundle_type;
           call.responder.resolve(kind ? Json(*kind) : Json(nullptr));
         },
         InDefaultSet::Yes},
        {"register_listener", &resolve_null, InDefaultSet::Yes},
        {"remove_listener", &resolve_null, InDefaultSet::Yes},
        {"supports_multiple_windows",
         [](Self&, App&, const std::string&, const Invocation& call) { call.responder.resolve(false); },
         InDefaultSet::Yes},
        {"show", nullptr, InDefaultSet::No},
        {"hide", nullptr, InDefaultSet::No},
        {"set_theme", nullptr, InDefaultSet::No},
        {"default_window_icon", nullptr, InDefaultSet::No},
        {"fetch_data_store_identifiers", nullptr, InDefaultSet::No},
        {"remove_data_store", nullptr, InDefaultSet::No},
    };
    return table;
  }

 private:
  static void resolve_null(AppModule&, App&, const std::string&, const Invocation& call) {
    call.responder.resolve(nullptr);
  }
};

// A row of a module that reads what all its operations share (the event a
// call names, the window it is for) before dispatch, and hands it on.
template <class Self, class Shared>
struct SharedOperation {
  using Handler = void (*)(Self& module, App& app, Shared& shared, const std::string& operation,
                           const Invocation& call);
  std::string_view name;
  Handler handler;
  InDefaultSet in_default_set;
  std::string_view named_set = {};
};

// Listening happens in the page; the shell only hands out ids so that a
// listener can be removed again, and relays what pages emit.
class EventModule final : public Service {
 public:
  static constexpr std::string_view kName = "event";
  using Row = SharedOperation<EventModule, const std::string>;
  static std::span<const Row> operations() {
    static constexpr Row table[] = {
        {"emit", &emit, InDefaultSet::Yes},
        {"emit_to", &emit, InDefaultSet::Yes},
        {"listen",
         [](EventModule& self, App&, const std::string&, const std::string&, const Invocation& call) {
           call.responder.resolve(self.next_id_++);
         },
         InDefaultSet::Yes},
        {"unlisten",
         [](EventModule&, App&, const std::string&, const std::string&, const Invocation& call) {
           call.responder.resolve(nullptr);
         },
         InDefaultSet::Yes},
    };
    return table;
  }
  static ServiceCatalogue catalogue() { return catalogue_of_rows(kName, operations()); }

  [[nodiscard]] std::string name() const override { return std::string(kName); }
  void invoke(App& app, const std::string& op, const Invocation& call) override {
    const auto event = arguments::non_empty_text(call, "event", op);
    if (!event) return call.responder.reject(event.message());
    const auto* row = operation_named(operations(), op);
    if (row != nullptr && row->handler != nullptr) return row->handler(*this, app, *event, op, call);
    Service::invoke(app, op, call);
  }

 private:
  static void emit(EventModule&, App& app, const std::string& event, const std::string&, const Invocation& call) {
    const auto payload = call.args.find("payload");
    app.emit(event, payload == call.args.end() ? Json(nullptr) : *payload);
    call.responder.resolve(nullptr);
  }
  std::atomic<long> next_id_{1};
};

class WindowModule final : public Service {
 public:
  static constexpr std::string_view kName = "window";
  using Row = SharedOperation<WindowModule, Window>;
  // What is not answered here the window itself answers (sizes, positions,
  // title, theme ...), or says it does not offer.
  static std::span<const Row> operations() {
    static constexpr Row table[] = {
        {"activity_name", &query, InDefaultSet::Yes},
        {"available_monitors", &query, InDefaultSet::Yes},
        {"current_monitor", &query, InDefaultSet::Yes},
        {"cursor_position", &query, InDefaultSet::Yes},
        {"get_all_windows",
         [](WindowModule&, App& app, Window&, const std::string&, const Invocation& call) {
           Json labels = Json::array();
           for (const auto& each : app.windows()) labels.push_back(each->label());
           call.responder.resolve(labels);
         },
         InDefaultSet::Yes},
        {"inner_position", &query, InDefaultSet::Yes},
        {"inner_size", &query, InDefaultSet::Yes},
        {"internal_toggle_maximize", &answer<&Window::toggle_maximize>, InDefaultSet::Yes},
        {"is_always_on_top", &query, InDefaultSet::Yes},
        {"is_closable", &query, InDefaultSet::Yes},
        {"is_decorated", &query, InDefaultSet::Yes},
        {"is_enabled", &query, InDefaultSet::Yes},
        {"is_focused", &answer<&Window::is_focused>, InDefaultSet::Yes},
        {"is_fullscreen", &answer<&Window::is_fullscreen>, InDefaultSet::Yes},
        {"is_maximizable", &query, InDefaultSet::Yes},
        {"is_maximized", &answer<&Window::is_maximized>, InDefaultSet::Yes},
        {"is_minimizable", &query, InDefaultSet::Yes},
        {"is_minimized", &answer<&Window::is_minimized>, InDefaultSet::Yes},
        {"is_resizable", &query, InDefaultSet::Yes},
        {"is_visible", &answer<&Window::is_visible>, InDefaultSet::Yes},
        {"monitor_from_point", &query, InDefaultSet::Yes},
        {"outer_position", &query, InDefaultSet::Yes},
        {"outer_size", &query, InDefaultSet::Yes},
        {"primary_monitor", &query, InDefaultSet::Yes},
        {"scale_factor", &query, InDefaultSet::Yes},
        {"scene_identifier", &query, InDefaultSet::Yes},
        {"theme", &query, InDefaultSet::Yes},
        {"title", &query, InDefaultSet::Yes},
        {"hide", &answer<&Window::hide>, InDefaultSet::No},
        {"set_focus", &answer<&Window::set_focus>, InDefaultSet::No},
        {"show", &answer<&Window::show>, InDefaultSet::No},
        {"start_dragging", &answer<&Window::start_dragging>, InDefaultSet::No},
        {"toggle_maximize", &answer<&Window::toggle_maximize>, InDefaultSet::No},
        {"unminimize", &answer<&Window::unminimize>, InDefaultSet::No},
        {"close", &query, InDefaultSet::No},
        {"destroy", &query, InDefaultSet::No},
        {"maximize", &query, InDefaultSet::No},
        {"minimize", &query, InDefaultSet::No},
        {"unmaximize", &query, InDefaultSet::No},
        {"set_title", &query, InDefaultSet::No},
        {"set_size", &query, InDefaultSet::No},
        {"set_position", &query, InDefaultSet::No},
        {"set_fullscreen", &query, InDefaultSet::No},
        {"set_always_on_top", &query, InDefaultSet::No},
        {"set_decorations", &query, InDefaultSet::No},
        {"set_resizable", &query, InDefaultSet::No},
        {"center", &query, InDefaultSet::No},
        {"set_min_size", &query, InDefaultSet::No},
        {"set_max_size", &query, InDefaultSet::No},
        {"set_icon", &query, InDefaultSet::No},
        {"request_user_attention", &query, InDefaultSet::No},
        {"set_enabled", &query, InDefaultSet::No},
    };
    return table;
  }
  static ServiceCatalogue catalogue() { return catalogue_of_rows(kName, operations()); }

  [[nodiscard]] std::string name() const override { return std::string(kName); }
  void invoke(App& app, const std::string& op, const Invocation& call) override {
    const auto given = arguments::optional_text(call, "label", op);
    if (!given) return call.responder.reject(given.message());
    const std::string label = given->value_or(call.window);
    std::shared_ptr<Window> window;
    for (const auto& candidate : app.windows()) {
      if (candidate->label() == label) window = candidate;
    }
    if (!window) return call.responder.reject("window not found");
    const auto* row = operation_named(operations(), op);
    if (row != nullptr) return row->handler(*this, app, *window, op, call);
    query(*this, app, *window, op, call);
  }

 private:
  template <auto Member>
  static void answer(WindowModule&, App&, Window& window, const std::string&, const Invocation& call) {
    call.responder.answer((window.*Member)());
  }
  static void query(WindowModule&, App&, Window& window, const std::string& op, const Invocation& call) {
    call.responder.answer(window.query(op));
  }
};

class PathModule final : public TableService<PathModule> {
 public:
  static constexpr std::string_view kName = "path";
  static std::span<const Operation<PathModule>> operations() {
    using Self = PathModule;
    static constexpr Operation<Self> table[] = {
        {"basename", &of_path<&basename>, InDefaultSet::Yes},
        {"dirname", &of_path<&dirname>, InDefaultSet::Yes},
        {"extname", &of_path<&extname>, InDefaultSet::Yes},
        {"is_absolute", &of_path<&is_absolute>, InDefaultSet::Yes},
        {"join", &join, InDefaultSet::Yes},
        {"normalize", &of_path<&normalize>, InDefaultSet::Yes},
        {"resolve", &resolve, InDefaultSet::Yes},
        {"resolve_directory", &resolve_directory, InDefaultSet::Yes},
    };
    return table;
  }

 private:
  // An operation on the one path the call names.
  template <Json (*Answer)(const fs::path&)>
  static void of_path(PathModule&, App&, const std::string& op, const Invocation& call) {
    const auto path = arguments::required_text(call, "path", op);
    if (!path) return call.responder.reject(path.message());
    call.responder.resolve(Answer(fs::path(*path)));
  }
  static Json basename(const fs::path& p) { return p.filename().string(); }
  static Json dirname(const fs::path& p) { return p.parent_path().string(); }
  static Json extname(const fs::path& p) { return p.extension().string().substr(p.has_extension() ? 1 : 0); }
  static Json is_absolute(const fs::path& p) { return p.is_absolute(); }
  static Json normalize(const fs::path& p) { return p.lexically_normal().string(); }

  static void join(PathModule&, App&, const std::string& op, const Invocation& call) {
    const auto paths = arguments::text_list(call, "paths", op);
    if (!paths) return call.responder.reject(paths.message());
    fs::path joined;
    for (const auto& part : *paths) joined /= part;
    call.responder.resolve(joined.lexically_normal().string());
  }
  // Like a shell's cd through each path in turn, from the working folder:
  // an absolute path starts over. The answer is absolute and normalised.
  static void resolve(PathModule&, App&, const std::string& op, const Invocation& call) {
    const auto paths = arguments::text_list(call, "paths", op);
    if (!paths) return call.responder.reject(paths.message());
    std::error_code error;
    fs::path resolved = fs::current_path(error);
    if (error) resolved = "/";
    for (const auto& part : *paths) resolved /= part;
    call.responder.resolve(folders::normalise_absolute(resolved.string()));
  }
  // The file service owns the base folders, so the page learns exactly the
  // folders its file scope is checked against.
  static void resolve_directory(PathModule&, App& app, const std::string& op, const Invocation& call) {
    if (Service* files = app.service_named("fs")) return files->invoke(app, op, call);
    call.responder.reject("path|resolve_directory needs the file service");
  }
};

// Open files and readers belong to the file service; closing one goes there.
class ResourcesModule final : public TableService<ResourcesModule> {
 public:
  static constexpr std::string_view kName = "resources";
  static std::span<const Operation<ResourcesModule>> operations() {
    static constexpr Operation<ResourcesModule> table[] = {
        {"close",
         [](ResourcesModule&, App& app, const std::string&, const Invocation& call) {
           if (Service* files = app.service_named("fs")) return files->invoke(app, "close", call);
           call.responder.reject("resources|close needs the file service");
         },
         InDefaultSet::Yes},
    };
    return table;
  }
};

// The modules below are in the catalogue, so that a grant may name them, but
// this platform offers none of their operations: each call is answered so.

class WebviewModule final : public TableService<WebviewModule> {
 public:
  static constexpr std::string_view kName = "webview";
  static std::span<const Operation<WebviewModule>> operations() {
    static constexpr Operation<WebviewModule> table[] = {
        {"get_all_webviews", nullptr, InDefaultSet::Yes},
        {"internal_toggle_devtools", nullptr, InDefaultSet::Yes},
        {"webview_position", nullptr, InDefaultSet::Yes},
        {"webview_size", nullptr, InDefaultSet::Yes},
        {"create_webview", nullptr, InDefaultSet::No},
        {"create_webview_window", nullptr, InDefaultSet::No},
        {"webview_close", nullptr, InDefaultSet::No},
        {"set_webview_size", nullptr, InDefaultSet::No},
        {"set_webview_position", nullptr, InDefaultSet::No},
        {"set_webview_focus", nullptr, InDefaultSet::No},
        {"set_webview_zoom", nullptr, InDefaultSet::No},
        {"print", nullptr, InDefaultSet::No},
        {"reparent", nullptr, InDefaultSet::No},
    };
    return table;
  }
};

class ImageModule final : public TableService<ImageModule> {
 public:
  static constexpr std::string_view kName = "image";
  static std::span<const Operation<ImageModule>> operations() {
    static constexpr Operation<ImageModule> table[] = {
        {"from_bytes", nullptr, InDefaultSet::Yes}, {"from_path", nullptr, InDefaultSet::Yes},
        {"new", nullptr, InDefaultSet::Yes},        {"rgba", nullptr, InDefaultSet::Yes},
        {"size", nullptr, InDefaultSet::Yes},
    };
    return table;
  }
};

class MenuModule final : public TableService<MenuModule> {
 public:
  static constexpr std::string_view kName = "menu";
  static std::span<const Operation<MenuModule>> operations() {
    static constexpr Operation<MenuModule> table[] = {
        {"append", nullptr, InDefaultSet::Yes},
        {"create_default", nullptr, InDefaultSet::Yes},
        {"get", nullptr, InDefaultSet::Yes},
        {"insert", nullptr, InDefaultSet::Yes},
        {"is_checked", nullptr, InDefaultSet::Yes},
        {"is_enabled", nullptr, InDefaultSet::Yes},
        {"items", nullptr, InDefaultSet::Yes},
        {"new", nullptr, InDefaultSet::Yes},
        {"popup", nullptr, InDefaultSet::Yes},
        {"prepend", nullptr, InDefaultSet::Yes},
        {"remove", nullptr, InDefaultSet::Yes},
        {"remove_at", nullptr, InDefaultSet::Yes},
        {"set_accelerator", nullptr, InDefaultSet::Yes},
        {"set_as_app_menu", nullptr, InDefaultSet::Yes},
        {"set_as_help_menu_for_nsapp", nullptr, InDefaultSet::Yes},
        {"set_as_window_menu", nullptr, InDefaultSet::Yes},
        {"set_as_windows_menu_for_nsapp", nullptr, InDefaultSet::Yes},
        {"set_checked", nullptr, InDefaultSet::Yes},
        {"set_enabled", nullptr, InDefaultSet::Yes},
        {"set_icon", nullptr, InDefaultSet::Yes},
        {"set_text", nullptr, InDefaultSet::Yes},
        {"text", nullptr, InDefaultSet::Yes},
    };
    return table;
  }
};

class TrayModule final : public TableService<TrayModule> {
 public:
  static constexpr std::string_view kName = "tray";
  static std::span<const Operation<TrayModule>> operations() {
    static constexpr Operation<TrayModule> table[] = {
        {"get_by_id", nullptr, InDefaultSet::Yes},
        {"new", nullptr, InDefaultSet::Yes},
        {"remove_by_id", nullptr, InDefaultSet::Yes},
        {"set_icon", nullptr, InDefaultSet::Yes},
        {"set_icon_as_template", nullptr, InDefaultSet::Yes},
        {"set_icon_with_as_template", nullptr, InDefaultSet::Yes},
        {"set_menu", nullptr, InDefaultSet::Yes},
        {"set_show_menu_on_left_click", nullptr, InDefaultSet::Yes},
        {"set_temp_dir_path", nullptr, InDefaultSet::Yes},
        {"set_title", nullptr, InDefaultSet::Yes},
        {"set_tooltip", nullptr, InDefaultSet::Yes},
        {"set_visible", nullptr, InDefaultSet::Yes},
    };
    return table;
  }
};

}  // namespace

std::vector<std::unique_ptr<Service>> builtin_services() {
  std::vector<std::unique_ptr<Service>> modules;
  modules.push_back(std::make_unique<AppModule>());
  modules.push_back(std::make_unique<EventModule>());
  modules.push_back(std::make_unique<WindowModule>());
  modules.push_back(std::make_unique<PathModule>());
  modules.push_back(std::make_unique<ResourcesModule>());
  modules.push_back(std::make_unique<WebviewModule>());
  modules.push_back(std::make_unique<ImageModule>());
  modules.push_back(std::make_unique<MenuModule>());
  modules.push_back(std::make_unique<TrayModule>());
  return modules;
}

std::vector<ServiceCatalogue> builtin_catalogue() {
  return {AppModule::catalogue(),  EventModule::catalogue(),   ImageModule::catalogue(),
          MenuModule::catalogue(), PathModule::catalogue(),    ResourcesModule::catalogue(),
          TrayModule::catalogue(), WebviewModule::catalogue(), WindowModule::catalogue()};
}

}  // namespace webshell
