// Permissions of the page: the layer's catalogue (every service's operations
// with an allow and a deny permission each, and a default set), the grant that
// an application resolves against it, and the one check every call from a
// page goes through before it runs.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/core/result.hpp"

namespace webshell {

struct ServiceCatalogue {
  std::string service;                   // "window", "fs", ...
  std::vector<std::string> operations;   // every operation the service offers
  std::vector<std::string> default_set;  // what "<service>:default" allows
  // Named sets beyond the default, e.g. "allow-write-all".
  std::map<std::string, std::vector<std::string>> sets;
};

// One entry; each service declares its own beside its code, and the program
// assembles the catalogue from them (`platform_catalogue`, in services).
ServiceCatalogue service_catalogue(std::string name, std::vector<std::string> operations,
                                   std::vector<std::string> default_set,
                                   std::map<std::string, std::vector<std::string>> sets = {});

// A path or URL scope: patterns with base-folder variables ($HOME, ...).
struct Scope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// A grant after resolution: which operations of which service may be called,
// by which windows, and from local pages only or not.
struct ResolvedGrant {
  std::string identifier;
  std::set<std::string> windows;
  bool local_only = true;
  std::map<std::string, std::set<std::string>> allowed;  // service -> operations
  std::map<std::string, Scope> scopes;                   // service -> scope
  std::map<std::string, std::set<std::string>> offered;  // every operation of the catalogue it was resolved with
};

// Resolves a grant document:
//   {"identifier": "...", "windows": ["main"], "local": true,
//    "permissions": ["window:default", "fs:allow-write-file",
//                    {"identifier": "fs:scope", "allow": [...], "deny": [...]}, ...]}
// Unknown services or permissions are errors, so a typo never silently
// widens or narrows what the page may do.
Result<ResolvedGrant> resolve_grant(const nlohmann::json& grant, const std::vector<ServiceCatalogue>& catalogue);

// Whether a call of `service|operation` from a page in `window_label` may run.
// The message is what the page receives when it may not.
Result<void> check_call(const ResolvedGrant& grant, std::string_view window_label, bool local_origin,
                        std::string_view service, std::string_view operation);

// The base folders that scope patterns name ($APPCONFIG, $HOME, ...).
using BaseFolders = std::map<std::string, std::string>;

// Matches an absolute, normalised path against a file scope: the deny
// patterns win over every allow. `**` matches across folders, `*` within one;
// the base folders are taken literally.
bool path_in_scope(const Scope& scope, const BaseFolders& folders, std::string_view path);

// Matches a URL against an opener scope; `*` matches any run of characters.
bool url_in_scope(const Scope& scope, std::string_view url);

// Glob matching used by both (exposed for tests). `\` makes the next
// pattern character literal.
bool glob_match(std::string_view pattern, std::string_view text, bool star_crosses_slash);

// `text` as a pattern that matches exactly `text`.
std::string glob_literal(std::string_view text);

}  // namespace webshell
