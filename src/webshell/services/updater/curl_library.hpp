// libcurl, loaded when the updater first needs it rather than when the
// program starts: a later launch that only hands over its arguments never
// pays for loading it.
#pragma once

#include <curl/curl.h>

#include <string>

namespace webshell::updater::detail {

struct CurlLibrary {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLU* (*url)();
  void (*url_cleanup)(CURLU*);
  CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
  const char* (*url_strerror)(CURLUcode);
};

// The loaded library, kept for the life of the process; nullptr (and the
// reason in `error`) when it cannot be loaded.
const CurlLibrary* curl(std::string* error = nullptr);

}  // namespace webshell::updater::detail
