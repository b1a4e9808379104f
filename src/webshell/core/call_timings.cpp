/*
 * Keeps three steady-clock readings for each recorded call in one growing list. An entry begins in
 * received(), which returns its index; named() and answered() use that index to fill in the rest,
 * and write() prints the entries in arrival order. An index outside the list, kNotRecorded
 * included, is ignored, so callers can pass it on unchecked.
 */
#include "webshell/core/call_timings.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace webshell {

namespace {

std::int64_t nanoseconds(CallTimings::Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

}  // namespace

std::size_t CallTimings::received(Clock::time_point at) {
  if (calls_.size() >= kMaxCalls) return kNotRecorded;
  calls_.push_back(Call{{}, nanoseconds(at), -1, -1});
  return calls_.size() - 1;
}

void CallTimings::named(std::size_t call, std::string_view command) {
  if (call < calls_.size()) calls_[call].command = command;
}

void CallTimings::answered(std::size_t call, Clock::time_point handed, Clock::time_point returned) {
  // The first answer stays: handed_ns starts at -1, so 0 or more means this call already has its
  // times.
  if (call >= calls_.size() || calls_[call].handed_ns >= 0) return;
  calls_[call].handed_ns = nanoseconds(handed);
  calls_[call].returned_ns = nanoseconds(returned);
}

void CallTimings::write(std::ostream& out) const {
  for (const auto& call : calls_) {
    // Command names come from the page: keep each record on one line of one word.
    std::string name = call.command.empty() ? "-" : call.command;
    for (char& c : name) {
      if (static_cast<unsigned char>(c) <= ' ') c = '_';
    }
    out << name << ' ' << call.received_ns << ' ' << call.handed_ns << ' ' << call.returned_ns << '\n';
  }
}

Result<void> CallTimings::write_file(const std::string& path) const {
  std::ofstream out(path, std::ios::trunc);
  if (!out) return make_error("cannot write the call timings to " + path + ": " + std::strerror(errno));
  write(out);
  // Pushes buffered text out first, so a failure such as a full disk shows in the check below.
  out.flush();
  if (!out) return make_error("cannot write the call timings to " + path);
  return success();
}

}  // namespace webshell
