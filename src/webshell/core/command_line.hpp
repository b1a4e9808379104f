// The one reader of the process's command line: the NUL-separated arguments
// of /proc/self/cmdline, program path first. Arguments are bytes and stay as
// they are.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace webshell {

// "a\0b\0" -> {"a", "b"}; an empty argument stays ("a\0\0b\0" -> {"a", "", "b"}).
inline std::vector<std::string> split_command_line(std::string_view raw) {
  std::vector<std::string> args;
  std::string current;
  for (const char c : raw) {
    if (c == '\0') {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) args.push_back(std::move(current));
  return args;
}

inline std::vector<std::string> own_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return split_command_line(raw);
}

}  // namespace webshell
