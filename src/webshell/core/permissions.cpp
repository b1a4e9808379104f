#include "webshell/core/permissions.hpp"

#include <algorithm>

namespace webshell {

namespace {

using Ops = std::vector<std::string>;

ServiceCatalogue service(std::string name, Ops operations, Ops default_set,
                         std::map<std::string, Ops> sets = {}) {
  return ServiceCatalogue{std::move(name), std::move(operations), std::move(default_set), std::move(sets)};
}

std::vector<ServiceCatalogue> make_catalogue() {
  std::vector<ServiceCatalogue> all;
  all.push_back(service("app",
                        {"version", "name", "shell_version", "identifier", "package_kind", "register_listener",
                         "remove_listener", "supports_multiple_windows", "show", "hide", "set_theme",
                         "default_window_icon", "fetch_data_store_identifiers", "remove_data_store"},
                        {"version", "name", "shell_version", "identifier", "package_kind", "register_listener",
                         "remove_listener", "supports_multiple_windows"}));
  all.push_back(service("event", {"emit", "emit_to", "listen", "unlisten"}, {"emit", "emit_to", "listen", "unlisten"}));
  all.push_back(service("image", {"from_bytes", "from_path", "new", "rgba", "size"},
                        {"from_bytes", "from_path", "new", "rgba", "size"}));
  const Ops menu_ops = {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
                        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                        "set_checked", "set_enabled", "set_icon", "set_text", "text"};
  all.push_back(service("menu", menu_ops, menu_ops));
  const Ops path_ops = {"basename", "dirname",   "extname", "is_absolute",
                        "join",     "normalize", "resolve", "resolve_directory"};
  all.push_back(service("path", path_ops, path_ops));
  all.push_back(service("resources", {"close"}, {"close"}));
  const Ops tray_ops = {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
                        "set_title", "set_tooltip", "set_visible"};
  all.push_back(service("tray", tray_ops, tray_ops));
  all.push_back(service("webview",
                        {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size",
                         "create_webview", "create_webview_window", "webview_close", "set_webview_size",
                         "set_webview_position", "set_webview_focus", "set_webview_zoom", "print", "reparent"},
                        {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}));
  const Ops window_reads = {"activity_name", "available_monitors", "current_monitor", "cursor_position",
                            "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
                            "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
                            "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
                            "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                            "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"};
  Ops window_ops = window_reads;
  for (const char* op : {"hide", "set_focus", "show", "start_dragging", "toggle_maximize", "unminimize", "close",
                         "destroy", "maximize", "minimize", "unmaximize", "set_title", "set_size", "set_position",
                         "set_fullscreen", "set_always_on_top", "set_decorations", "set_resizable", "center",
                         "set_min_size", "set_max_size", "set_icon", "request_user_attention", "set_enabled"}) {
    window_ops.emplace_back(op);
  }
  all.push_back(service("window", window_ops, window_reads));
  all.push_back(service("autostart", {"enable", "disable", "is_enabled"}, {"enable", "disable", "is_enabled"}));
  all.push_back(service("deep-link", {"get_current", "register", "unregister", "is_registered"}, {"get_current"}));
  all.push_back(service("dialog", {"message", "open", "save", "ask", "confirm"}, {"message", "open", "save"}));
  all.push_back(service("fs",
                        {"exists", "mkdir", "open", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
                         "read_text_file_lines_next", "write", "write_file", "write_text_file", "remove", "rename",
                         "copy_file", "truncate", "stat", "lstat", "fstat", "seek", "create", "watch", "unwatch"},
                        {},
                        {{"allow-read", {"exists", "open", "read_dir", "read_file", "read_text_file",
                                         "read_text_file_lines", "read_text_file_lines_next"}},
                         {"allow-write", {"mkdir", "write", "write_file"}}}));
  const Ops notification_ops = {"batch",          "cancel",          "check_permissions",     "create_channel",
                                "delete_channel", "get_active",      "get_pending",           "is_permission_granted",
                                "list_channels",  "notify",          "permission_state",      "register_action_types",
                                "register_listener", "remove_active", "request_permission",   "show"};
  all.push_back(service("notification", notification_ops, notification_ops));
  all.push_back(service("opener", {"open_url", "reveal_item_in_dir", "open_path"}, {"open_url", "reveal_item_in_dir"}));
  all.push_back(service("process", {"restart", "exit"}, {}));
  all.push_back(service("updater", {"check", "download", "install", "download_and_install"},
                        {"check", "download", "install", "download_and_install"}));
  return all;
}

const ServiceCatalogue* find_service(std::string_view name) {
  for (const auto& entry : permission_catalogue()) {
    if (entry.service == name) return &entry;
  }
  return nullptr;
}

bool offers(const ServiceCatalogue& entry, std::string_view op) {
  return std::find(entry.operations.begin(), entry.operations.end(), op) != entry.operations.end();
}

// "allow-read-text-file" -> "read_text_file"
std::string operation_of(std::string_view suffix) {
  std::string op(suffix);
  std::replace(op.begin(), op.end(), '-', '_');
  return op;
}

Result<std::vector<std::string>> strings_of(const nlohmann::json& value, std::string_view what) {
  std::vector<std::string> out;
  if (value.is_null()) return out;
  if (!value.is_array()) return make_error(std::string(what) + " must be a list of texts");
  for (const auto& item : value) {
    if (!item.is_string()) return make_error(std::string(what) + " must be a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

const std::vector<ServiceCatalogue>& permission_catalogue() {
  static const std::vector<ServiceCatalogue> catalogue = make_catalogue();
  return catalogue;
}

Result<ResolvedGrant> resolve_grant(const nlohmann::json& grant) {
  if (!grant.is_object()) return make_error("grant must be an object");
  ResolvedGrant resolved;
  resolved.identifier = grant.value("identifier", std::string());
  auto windows = strings_of(grant.value("windows", nlohmann::json::array()), "windows");
  if (!windows) return windows.error();
  resolved.windows.insert(windows->begin(), windows->end());
  resolved.local_only = grant.value("local", true);
  if (!grant.contains("permissions") || !grant["permissions"].is_array()) {
    return make_error("grant has no permissions list");
  }

  std::map<std::string, std::set<std::string>> denied;
  for (const auto& entry : grant["permissions"]) {
    std::string id;
    const nlohmann::json* scope = nullptr;
    if (entry.is_string()) {
      id = entry.get<std::string>();
    } else if (entry.is_object() && entry.contains("identifier") && entry["identifier"].is_string()) {
      id = entry["identifier"].get<std::string>();
      scope = &entry;
    } else {
      return make_error("a grant permission must be a text or an object with an identifier");
    }
    const auto colon = id.find(':');
    if (colon == std::string::npos) return make_error("permission " + id + " names no service");
    const std::string service_name = id.substr(0, colon);
    const std::string permission = id.substr(colon + 1);
    const ServiceCatalogue* entry_of = find_service(service_name);
    if (entry_of == nullptr) return make_error("permission " + id + " names an unknown service");

    if (permission == "scope") {
      if (scope == nullptr) return make_error("permission " + id + " needs allow or deny entries");
      auto allow = strings_of(scope->value("allow", nlohmann::json::array()), id + " allow");
      if (!allow) return allow.error();
      auto deny = strings_of(scope->value("deny", nlohmann::json::array()), id + " deny");
      if (!deny) return deny.error();
      auto& target = resolved.scopes[service_name];
      target.allow.insert(target.allow.end(), allow->begin(), allow->end());
      target.deny.insert(target.deny.end(), deny->begin(), deny->end());
      continue;
    }
    if (scope != nullptr) return make_error("permission " + id + " takes no scope");

    auto& allowed = resolved.allowed[service_name];
    if (permission == "default") {
      allowed.insert(entry_of->default_set.begin(), entry_of->default_set.end());
    } else if (auto set = entry_of->sets.find(permission); set != entry_of->sets.end()) {
      allowed.insert(set->second.begin(), set->second.end());
    } else if (permission.starts_with("allow-") && offers(*entry_of, operation_of(permission.substr(6)))) {
      allowed.insert(operation_of(permission.substr(6)));
    } else if (permission.starts_with("deny-") && offers(*entry_of, operation_of(permission.substr(5)))) {
      denied[service_name].insert(operation_of(permission.substr(5)));
    } else {
      return make_error("permission " + id + " is not in the catalogue");
    }
  }
  for (const auto& [service_name, ops] : denied) {
    for (const auto& op : ops) resolved.allowed[service_name].erase(op);
  }
  for (auto it = resolved.allowed.begin(); it != resolved.allowed.end();) {
    it = it->second.empty() ? resolved.allowed.erase(it) : std::next(it);
  }
  return resolved;
}

Result<void> check_call(const ResolvedGrant& grant, std::string_view window_label, bool local_origin,
                        std::string_view service_name, std::string_view operation) {
  const std::string name = std::string(service_name) + "|" + std::string(operation);
  if (!grant.windows.contains(std::string(window_label))) {
    return make_error(name + " not allowed on window \"" + std::string(window_label) + "\"");
  }
  if (grant.local_only && !local_origin) return make_error(name + " not allowed from a remote page");
  const ServiceCatalogue* entry = find_service(service_name);
  if (entry == nullptr || !offers(*entry, operation)) return make_error("Command " + name + " not found");
  auto allowed = grant.allowed.find(std::string(service_name));
  if (allowed == grant.allowed.end() || !allowed->second.contains(std::string(operation))) {
    return make_error(name + " not allowed. Permissions associated with this command: " +
                      std::string(service_name) + ":allow-" + [&] {
                        std::string op(operation);
                        std::replace(op.begin(), op.end(), '_', '-');
                        return op;
                      }());
  }
  return success();
}

bool glob_match(std::string_view pattern, std::string_view text, bool star_crosses_slash) {
  // Iterative matcher with one backtracking point per star kind. A backslash
  // makes the next pattern character literal, so folder names put into a
  // pattern never act as wildcards.
  std::size_t p = 0, t = 0;
  std::size_t star_p = std::string_view::npos, star_t = 0;
  bool star_is_double = false;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_is_double = star_crosses_slash || (p + 1 < pattern.size() && pattern[p + 1] == '*');
      while (p < pattern.size() && pattern[p] == '*') ++p;
      star_p = p;
      star_t = t;
      continue;
    }
    if (p < pattern.size()) {
      const bool escaped = pattern[p] == '\\' && p + 1 < pattern.size();
      const char wanted = escaped ? pattern[p + 1] : pattern[p];
      const bool matches = !escaped && wanted == '?' ? text[t] != '/' : wanted == text[t];
      if (matches) {
        p += escaped ? 2 : 1;
        ++t;
        continue;
      }
    }
    if (star_p != std::string_view::npos && (star_is_double || text[star_t] != '/')) {
      p = star_p;
      t = ++star_t;
      continue;
    }
    return false;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string glob_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '*' || c == '?' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

namespace {

std::string expand(std::string_view pattern, const BaseFolders& folders, bool& ok) {
  ok = true;
  if (!pattern.starts_with('$')) return std::string(pattern);
  const auto slash = pattern.find('/');
  const std::string name(pattern.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
  auto found = folders.find(name);
  if (found == folders.end() || found->second.empty()) {
    ok = false;
    return {};
  }
  std::string base = found->second;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The folder is a literal path, whatever characters its name holds.
  return glob_literal(base) + std::string(slash == std::string_view::npos ? std::string_view() : pattern.substr(slash));
}

bool any_match(const std::vector<std::string>& patterns, const BaseFolders& folders, std::string_view path) {
  for (const auto& pattern : patterns) {
    bool ok = false;
    const std::string expanded = expand(pattern, folders, ok);
    if (ok && glob_match(expanded, path, false)) return true;
  }
  return false;
}

}  // namespace

bool path_in_scope(const Scope& scope, const BaseFolders& folders, std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (any_match(scope.deny, folders, path)) return false;
  return any_match(scope.allow, folders, path);
}

bool url_in_scope(const Scope& scope, std::string_view url) {
  const auto matches = [&](const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return glob_match(pattern, url, true); });
  };
  return !matches(scope.deny) && matches(scope.allow);
}

}  // namespace webshell
