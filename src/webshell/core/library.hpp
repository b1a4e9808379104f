// The one loader of optional libraries and modules: what only some runs need
// (the toolkit module, the application module, libcurl) is opened when first
// needed and stays loaded for the rest of the process, since objects made
// from it live that long.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "webshell/core/result.hpp"

namespace webshell {

class OptionalLibrary {
 public:
  // Opens `path` (a file path, or a soname the loader looks up).
  static Result<OptionalLibrary> open(const std::string& path, const std::string& what) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = ::dlerror();
      return make_error("cannot load " + what + " " + path + ": " + (reason != nullptr ? reason : "unknown error"));
    }
    return OptionalLibrary(handle);
  }

  // The function named `name`, or nothing when the library has none.
  template <class F>
  [[nodiscard]] F function(const char* name) const {
    return reinterpret_cast<F>(::dlsym(handle_, name));
  }

 private:
  explicit OptionalLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

// `file` in the folder of this process's executable.
inline std::string next_to_executable(const std::string& file) {
  std::vector<char> buffer(4096);
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return file;
  const std::string path(buffer.data(), static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + file;
}

}  // namespace webshell
