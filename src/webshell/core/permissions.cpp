/*
 * Turns a grant written as JSON into sets of operations per service, and decides whether a call,
 * path or URL falls inside what was granted. resolve_grant comes first: it checks the permissions
 * against the catalogue and stops with an error at one it does not recognise. check_call then
 * looks up the resulting sets. Scope patterns stay plain text until path_in_scope or url_in_scope
 * runs them through glob_match; in both, a deny match beats an allow match, and no match means
 * refusal.
 */
#include "webshell/core/permissions.hpp"

#include <algorithm>

#include "webshell/core/folders.hpp"

namespace webshell {

namespace {

// The result points into `catalogue`, so it holds only while that list is alive and unchanged.
const ServiceCatalogue* find_service(const std::vector<ServiceCatalogue>& catalogue, std::string_view name) {
  for (const auto& entry : catalogue) {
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
  // Null counts as an empty list, while one item that is not text fails the whole list.
  if (value.is_null()) return out;
  if (!value.is_array()) return make_error(std::string(what) + " must be a list of texts");
  for (const auto& item : value) {
    if (!item.is_string()) return make_error(std::string(what) + " must be a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

ServiceCatalogue service_catalogue(std::string name, std::vector<std::string> operations,
                                   std::vector<std::string> default_set,
                                   std::map<std::string, std::vector<std::string>> sets) {
  return ServiceCatalogue{std::move(name), std::move(operations), std::move(default_set), std::move(sets)};
}

Result<ResolvedGrant> resolve_grant(const nlohmann::json& grant, const std::vector<ServiceCatalogue>& catalogue) {
  // The value() calls below throw on anything but an object, so this test has to come first.
  if (!grant.is_object()) return make_error("grant must be an object");
  ResolvedGrant resolved;
  resolved.identifier = grant.value("identifier", std::string());
  auto windows = strings_of(grant.value("windows", nlohmann::json::array()), "windows");
  if (!windows) return windows.error();
  resolved.windows.insert(windows->begin(), windows->end());
  // A grant that does not mention "local" is limited to local pages.
  resolved.local_only = grant.value("local", true);
  if (!grant.contains("permissions") || !grant["permissions"].is_array()) {
    return make_error("grant has no permissions list");
  }

  // Denials are gathered here and taken away after the loop, so a deny wins even when a later
  // entry allows the same operation.
  std::map<std::string, std::set<std::string>> denied;
  for (const auto& entry : grant["permissions"]) {
    std::string id;
    const nlohmann::json* scope = nullptr;
    if (entry.is_string()) {
      id = entry.get<std::string>();
    } else if (entry.is_object() && entry.contains("identifier") && entry["identifier"].is_string()) {
      id = entry["identifier"].get<std::string>();
      // Remembers that the object form was used; "scope" requires it and the other permissions
      // refuse it.
      scope = &entry;
    } else {
      return make_error("a grant permission must be a text or an object with an identifier");
    }
    const auto colon = id.find(':');
    if (colon == std::string::npos) return make_error("permission " + id + " names no service");
    const std::string service_name = id.substr(0, colon);
    const std::string permission = id.substr(colon + 1);
    const ServiceCatalogue* entry_of = find_service(catalogue, service_name);
    if (entry_of == nullptr) return make_error("permission " + id + " names an unknown service");

    if (permission == "scope") {
      if (scope == nullptr) return make_error("permission " + id + " needs allow or deny entries");
      auto allow = strings_of(scope->value("allow", nlohmann::json::array()), id + " allow");
      if (!allow) return allow.error();
      auto deny = strings_of(scope->value("deny", nlohmann::json::array()), id + " deny");
      if (!deny) return deny.error();
      // Several scope entries for one service add up. They grant no operation by themselves, since
      // the loop moves on before the allowed set is touched.
      auto& target = resolved.scopes[service_name];
      target.allow.insert(target.allow.end(), allow->begin(), allow->end());
      target.deny.insert(target.deny.end(), deny->begin(), deny->end());
      continue;
    }
    if (scope != nullptr) return make_error("permission " + id + " takes no scope");

    // This creates the service's set even when the entry turns out to be a deny; sets left empty
    // are removed at the end.
    auto& allowed = resolved.allowed[service_name];
    if (permission == "default") {
      allowed.insert(entry_of->default_set.begin(), entry_of->default_set.end());
    } else if (auto set = entry_of->sets.find(permission); set != entry_of->sets.end()) {
      // Named sets are tried before single operations, so a set called "allow-read" is chosen even
      // if the service also has an operation "read".
      allowed.insert(set->second.begin(), set->second.end());
    } else if (permission.starts_with("allow-") && offers(*entry_of, operation_of(permission.substr(6)))) {
      // Dropping the 6 characters of "allow-" leaves "read-text-file", which is looked up as
      // "read_text_file".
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
  // erase returns the next entry, so the iterator stays valid. A service left in the map has at
  // least one allowed operation.
  for (auto it = resolved.allowed.begin(); it != resolved.allowed.end();) {
    it = it->second.empty() ? resolved.allowed.erase(it) : std::next(it);
  }
  for (const auto& entry : catalogue) {
    // Records all operations in the catalogue, granted or not, so check_call can tell an unknown
    // command from a refused one.
    resolved.offered[entry.service].insert(entry.operations.begin(), entry.operations.end());
  }
  return resolved;
}

Result<void> check_call(const ResolvedGrant& grant, std::string_view window_label, bool local_origin,
                        std::string_view service_name, std::string_view operation) {
  const std::string name = std::string(service_name) + "|" + std::string(operation);
  // Labels are compared exactly, with no wildcards, so a grant without windows refuses every call.
  if (!grant.windows.contains(std::string(window_label))) {
    return make_error(name + " not allowed on window \"" + std::string(window_label) + "\"");
  }
  if (grant.local_only && !local_origin) return make_error(name + " not allowed from a remote page");
  const auto offered = grant.offered.find(std::string(service_name));
  if (offered == grant.offered.end() || !offered->second.contains(std::string(operation))) {
    return make_error("Command " + name + " not found");
  }
  auto allowed = grant.allowed.find(std::string(service_name));
  if (allowed == grant.allowed.end() || !allowed->second.contains(std::string(operation))) {
    // Names the permission as a grant would spell it: "read_text_file" gives
    // "allow-read-text-file".
    return make_error(name + " not allowed. Permissions associated with this command: " + std::string(service_name) +
                      ":allow-" + [&] {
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
      // Marks where to resume: the pattern just after the star, and the text from which the star
      // has so far taken nothing.
      star_p = p;
      star_t = t;
      continue;
    }
    if (p < pattern.size()) {
      // A backslash at the very end of the pattern has nothing to escape and stands for itself.
      const bool escaped = pattern[p] == '\\' && p + 1 < pattern.size();
      const char wanted = escaped ? pattern[p + 1] : pattern[p];
      // An unescaped "?" takes one byte other than a slash, even when stars may cross slashes.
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
    // These are the characters glob_match treats specially, so the escaped text matches just
    // itself.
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
  // The folder is a literal path, whatever characters its name holds.
  return glob_literal(folders::without_trailing_slash(found->second)) +
         std::string(slash == std::string_view::npos ? std::string_view() : pattern.substr(slash));
}

bool any_match(const std::vector<std::string>& patterns, const BaseFolders& folders, std::string_view path) {
  for (const auto& pattern : patterns) {
    bool ok = false;
    const std::string expanded = expand(pattern, folders, ok);
    // A pattern whose folder is unknown is passed over. Stars are strict here: a single one stays
    // within one folder level.
    if (ok && glob_match(expanded, path, false)) return true;
  }
  return false;
}

}  // namespace

bool path_in_scope(const Scope& scope, const BaseFolders& folders, std::string_view path) {
  // Relative and empty paths are refused outright. The comparison is on text alone, with neither
  // ".." nor links resolved here, so the path should arrive already resolved.
  if (path.empty() || path.front() != '/') return false;
  if (any_match(scope.deny, folders, path)) return false;
  return any_match(scope.allow, folders, path);
}

bool url_in_scope(const Scope& scope, std::string_view url) {
  const auto matches = [&](const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return glob_match(pattern, url, true); });
  };
  // Stars cross slashes in URLs, so one star can cover a whole path. An empty allow list refuses
  // every URL.
  return !matches(scope.deny) && matches(scope.allow);
}

}  // namespace webshell
