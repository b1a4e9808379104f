// The shell's own record of how long it holds each call from the page.
#include "webshell/core/call_timings.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using webshell::CallTimings;
using namespace std::chrono_literals;

// A fixed start makes the expected text exact: times are written in nanoseconds, so `kStart + 5us`
// appears as 1005000.
const CallTimings::Clock::time_point kStart{1'000'000ns};

std::string written(const CallTimings& timings) {
  std::ostringstream out;
  timings.write(out);
  return out.str();
}

// A line holds the name, then the arrival time and the two times given to `answered`. The handle
// from `received` ties them together, so the second call can be answered first and still be
// written second.
TEST(CallTimings, WritesEachCallInArrivalOrderWithItsTimes) {
  CallTimings timings;
  const auto first = timings.received(kStart);
  const auto second = timings.received(kStart + 5us);
  timings.named(first, "set_badge");
  timings.named(second, "fs|read_file");
  timings.answered(second, kStart + 400us, kStart + 430us);  // answers may come back in any order
  timings.answered(first, kStart + 20us, kStart + 60us);
  EXPECT_EQ(written(timings), "set_badge 1000000 1020000 1060000\nfs|read_file 1005000 1400000 1430000\n");
}

// A call that got no name is written as `-`, and times not yet known as -1, so each line keeps
// four fields.
TEST(CallTimings, MarksCallsRefusedUnnamedOrNotAnswered) {
  CallTimings timings;
  const auto refused = timings.received(kStart);
  timings.answered(refused, kStart + 1us, kStart + 2us);
  const auto pending = timings.received(kStart + 3us);
  timings.named(pending, "updater|install");
  EXPECT_EQ(written(timings), "- 1000000 1001000 1002000\nupdater|install 1003000 -1 -1\n");
}

// A repeated answer leaves the first times in place. Neither the `kNotRecorded` handle nor 7, when
// one call exists, may touch a record.
TEST(CallTimings, TheFirstAnswerCountsAndUnknownCallsAreIgnored) {
  CallTimings timings;
  const auto call = timings.received(kStart);
  timings.named(call, "x");
  timings.answered(call, kStart + 1us, kStart + 2us);
  timings.answered(call, kStart + 8us, kStart + 9us);
  timings.answered(CallTimings::kNotRecorded, kStart, kStart);
  timings.named(7, "y");
  EXPECT_EQ(written(timings), "x 1000000 1001000 1002000\n");
}

// Spaces, tabs and line breaks in a name become underscores; left alone they would shift the
// fields or split the line for a reader.
TEST(CallTimings, ANameFromThePageStaysOneWordOnOneLine) {
  CallTimings timings;
  timings.named(timings.received(kStart), "a b\nc\td");
  EXPECT_EQ(written(timings), "a_b_c_d 1000000 -1 -1\n");
}

// Handles count up from 0. Once the limit is reached `received` hands out `kNotRecorded`, which
// the other methods accept, so callers need no check of their own.
TEST(CallTimings, StopsRecordingWhenFull) {
  CallTimings timings;
  for (std::size_t i = 0; i < CallTimings::kMaxCalls; ++i) ASSERT_EQ(timings.received(kStart), i);
  EXPECT_EQ(timings.received(kStart), CallTimings::kNotRecorded);
  EXPECT_EQ(timings.size(), CallTimings::kMaxCalls);
}

TEST(CallTimings, WritesItsFileOrSaysWhyNot) {
  CallTimings timings;
  timings.named(timings.received(kStart), "set_badge");
  // The process id keeps test runs side by side out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("call-timings-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto file = folder / "timings.txt";
  ASSERT_TRUE(timings.write_file(file.string()).ok());
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "set_badge 1000000 -1 -1");
  // The parent folder does not exist, so opening the file fails and the error names the problem.
  const auto refused = timings.write_file((folder / "missing" / "timings.txt").string());
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find("cannot write the call timings to "), std::string::npos) << refused.message();
  std::filesystem::remove_all(folder);
}

}  // namespace
