// How long the shell holds each call from a page, by its own clock: when the
// message arrived, when its answer was handed to the web view, and when the
// web view's reply call returned. Kept only when the bridge benchmark asks for
// it, so the round trips the page measures split into the shell's share and
// the web view's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/core/result.hpp"

namespace webshell {

class CallTimings {
 public:
  using Clock = std::chrono::steady_clock;
  // Calls past this many are not recorded, so a long run cannot grow the shell.
  static constexpr std::size_t kMaxCalls = 1'000'000;
  static constexpr std::size_t kNotRecorded = std::numeric_limits<std::size_t>::max();

  // The environment variable naming the file the record is written to at the end.
  static constexpr const char* kFileVariable = "WEBSHELL_CALL_TIMINGS";

  // Starts the record of one call; kNotRecorded once the record is full.
  std::size_t received(Clock::time_point at);
  void named(std::size_t call, std::string_view command);
  // `handed`: the answer is ready and goes to the web view; `returned`: the
  // web view's call that sends it has come back.
  void answered(std::size_t call, Clock::time_point handed, Clock::time_point returned);

  [[nodiscard]] std::size_t size() const { return calls_.size(); }

  // One line per call, in the order they arrived:
  // "<command> <received ns> <handed ns> <returned ns>", on the steady clock; a
  // call refused before it named a command reads "-", one not answered yet
  // ends in "-1 -1".
  void write(std::ostream& out) const;
  [[nodiscard]] Result<void> write_file(const std::string& path) const;

 private:
  struct Call {
    std::string command;
    std::int64_t received_ns = 0;
    std::int64_t handed_ns = -1;
    std::int64_t returned_ns = -1;
  };
  std::vector<Call> calls_;
};

}  // namespace webshell
