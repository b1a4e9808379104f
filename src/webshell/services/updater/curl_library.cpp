/*
 * Loads libcurl at run time and fills a table of function pointers from it. Everything happens in
 * the first call of curl(); the table or the reason for failure stays in static variables, so
 * later calls get the same outcome without another attempt.
 */
#include "webshell/services/updater/curl_library.hpp"

#include <mutex>

#include "webshell/core/library.hpp"

namespace webshell::updater::detail {

namespace {

// F is deduced from the table's field, so the lookup uses exactly the type declared there. A
// missing function leaves the field null.
template <class F>
bool resolve(const OptionalLibrary& library, const char* name, F& function) {
  function = library.function<F>(name);
  return function != nullptr;
}

}  // namespace

const CurlLibrary* curl(std::string* error) {
  static std::once_flag once;
  static CurlLibrary library{};
  static std::string failure;
  // Callers that arrive during the first load wait here until it has finished, and so see a
  // complete result.
  std::call_once(once, [] {
    auto loaded = OptionalLibrary::open("libcurl.so.4", "the HTTP client");
    if (!loaded) {
      failure = loaded.message();
      return;
    }
    const OptionalLibrary& handle = *loaded;
    // The chain stops at the first missing function. The table is then only partly filled, but
    // `failure` is set and keeps it from being handed out.
    const bool complete =
        resolve(handle, "curl_global_init", library.global_init) &&
        resolve(handle, "curl_easy_init", library.easy_init) &&
        resolve(handle, "curl_easy_cleanup", library.easy_cleanup) &&
        resolve(handle, "curl_easy_setopt", library.easy_setopt) &&
        resolve(handle, "curl_easy_perform", library.easy_perform) &&
        resolve(handle, "curl_easy_getinfo", library.easy_getinfo) &&
        resolve(handle, "curl_easy_strerror", library.easy_strerror) &&
        resolve(handle, "curl_slist_append", library.slist_append) &&
        resolve(handle, "curl_slist_free_all", library.slist_free_all) && resolve(handle, "curl_url", library.url) &&
        resolve(handle, "curl_url_cleanup", library.url_cleanup) && resolve(handle, "curl_url_set", library.url_set) &&
        resolve(handle, "curl_url_strerror", library.url_strerror);
    if (!complete) failure = "libcurl lacks a function this program uses";
  });
  if (!failure.empty()) {
    if (error != nullptr) *error = failure;
    return nullptr;
  }
  return &library;
}

}  // namespace webshell::updater::detail
