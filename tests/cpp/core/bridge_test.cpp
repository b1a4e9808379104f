// The platform-neutral half of the script bridge: message checks, the ready
// handshake, events queued before ready, and answers given exactly once.
#include "webshell/core/bridge.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using webshell::Invocation;
using webshell::Json;
using webshell::PageBridge;
using webshell::Responder;

// What the page was told: how often, whether as success, and the last payload.
struct Answers {
  int count = 0;
  bool ok = false;
  std::string payload;
};

// Runs one `PageBridge` with recording callbacks in place of a real page. The bridge is the last
// member, so the vectors its callbacks write to are built before it and destroyed after it.
class Bridge : public testing::Test {
 protected:
  // A message as the page sends it; returns what it was answered.
  std::shared_ptr<Answers> send(const std::string& text, bool local = true) {
    // Shared with the responder's callback, so the record stays valid if an answer arrives after
    // `send` has returned.
    auto answers = std::make_shared<Answers>();
    const Responder responder([answers](bool ok, std::string payload) {
      ++answers->count;
      answers->ok = ok;
      answers->payload = std::move(payload);
    });
    bridge_.on_message(text, responder, local);
    return answers;
  }
  std::shared_ptr<Answers> ready() { return send(R"({"id": 1, "cmd": "__ready"})"); }

  std::vector<std::string> scripts_;
  std::vector<Invocation> delivered_;
  PageBridge bridge_{"main", [this](const std::string& script) { scripts_.push_back(script); },
                     [this](Invocation call) {
                       // Answers inside the callback, so a delivered call is already settled when
                       // `send` returns.
                       call.responder.resolve("taken");
                       call.responder.resolve("twice");  // a second answer never reaches the page
                       delivered_.push_back(std::move(call));
                     }};
};

// The handshake comes first; without it a refusal could be the not-ready one and would say nothing
// about the message checks.
TEST_F(Bridge, RefusesBadMessagesOnceEachAndDeliversNothing) {
  ASSERT_TRUE(ready()->ok);
  for (const char* text :
       {"{not json", "[1]", R"({"cmd": "x"})", R"({"id": 1, "cmd": ""})", R"({"id": 1, "cmd": "x", "args": 3})"}) {
    const auto answers = send(text);
    EXPECT_EQ(answers->count, 1) << text;
    EXPECT_FALSE(answers->ok) << text;
    EXPECT_TRUE(answers->payload.starts_with("invalid message: ")) << answers->payload;
  }
  EXPECT_TRUE(delivered_.empty());
}

// An early call is refused at once and not kept: after the handshake the delivered list holds the
// later call alone.
TEST_F(Bridge, TakesCallsOnlyAfterTheReadyHandshake) {
  const auto early = send(R"({"id": 2, "cmd": "set_badge", "args": {"count": 1}})");
  EXPECT_EQ(early->count, 1);
  EXPECT_EQ(early->payload, "the page is not ready");
  EXPECT_TRUE(delivered_.empty());

  const auto handshake = ready();
  EXPECT_TRUE(handshake->ok);
  EXPECT_EQ(handshake->payload, "null");
  const auto call = send(R"({"id": 3, "cmd": "fs|exists", "args": {"path": "/a"}})", false);
  ASSERT_EQ(delivered_.size(), 1U);
  EXPECT_EQ(delivered_[0].command, "fs|exists");
  EXPECT_EQ(delivered_[0].args, Json({{"path", "/a"}}));
  EXPECT_EQ(delivered_[0].window, "main");
  EXPECT_FALSE(delivered_[0].local_origin);
  EXPECT_EQ(call->count, 1) << "answered exactly once";
  // Payloads are JSON text, so the string answer carries its own quotes.
  EXPECT_EQ(call->payload, "\"taken\"");
}

// The handshake itself flushes the queue, oldest event first, and each event becomes one script.
// Later events skip the queue.
TEST_F(Bridge, QueuesEventsUntilReadyThenDeliversThemInOrder) {
  bridge_.emit("a", 1);
  bridge_.emit("b", Json{{"x", 2}});
  EXPECT_TRUE(scripts_.empty());
  EXPECT_EQ(bridge_.queued(), 2U);
  ready();
  ASSERT_EQ(scripts_.size(), 2U);
  EXPECT_EQ(scripts_[0], PageBridge::dispatch_script("a", 1));
  EXPECT_EQ(scripts_[1], PageBridge::dispatch_script("b", Json{{"x", 2}}));
  bridge_.emit("c", nullptr);
  EXPECT_EQ(scripts_.size(), 3U) << "once ready, events go at once";
}

// Ten events beyond the limit leave the queue at the limit. `load_started` then drops what was
// queued for the old page and also withdraws readiness, so the next page has to shake hands again
// before its calls are taken.
TEST_F(Bridge, KeepsAtMostSoManyEventsAndForgetsThemWhenANewPageLoads) {
  for (std::size_t i = 0; i < PageBridge::kMaxQueuedEvents + 10; ++i) bridge_.emit("e", i);
  EXPECT_EQ(bridge_.queued(), PageBridge::kMaxQueuedEvents);
  bridge_.load_started();
  EXPECT_EQ(bridge_.queued(), 0U);
  ready();
  EXPECT_TRUE(scripts_.empty());
  bridge_.load_started();
  EXPECT_FALSE(bridge_.ready());
  EXPECT_EQ(send(R"({"id": 4, "cmd": "x"})")->payload, "the page is not ready");
}

TEST_F(Bridge, AnEventWithTextThatIsNotUtf8IsStillDelivered) {
  ready();
  bridge_.emit("webshell://drag-drop", Json{{"paths", {std::string("letter-\xff.txt")}}});
  ASSERT_EQ(scripts_.size(), 1U);
  // The byte `ff` cannot occur in UTF-8, so it goes out as U+FFFD, whose encoding is `ef bf bd`.
  // One odd file name therefore does not cost the page the whole event.
  EXPECT_NE(scripts_[0].find("letter-\xef\xbf\xbd.txt"), std::string::npos) << scripts_[0];
}

// `on_message` returns the command name even when the call is refused, so the caller can label it.
// It is empty when the text does not parse or `cmd` is not a string.
TEST_F(Bridge, SaysWhichCommandEachMessageNamed) {
  const Responder ignore([](bool, std::string) {});
  EXPECT_EQ(bridge_.on_message(R"({"id": 1, "cmd": "set_badge"})", ignore, true), "set_badge") << "before ready";
  EXPECT_EQ(bridge_.on_message(R"({"id": 2, "cmd": "__ready"})", ignore, true), "__ready");
  EXPECT_EQ(bridge_.on_message(R"({"id": 3, "cmd": "fs|exists", "args": {}})", ignore, true), "fs|exists");
  EXPECT_EQ(bridge_.on_message("{not json", ignore, true), "");
  EXPECT_EQ(bridge_.on_message(R"({"id": 4, "cmd": 7})", ignore, true), "");
  // Without callbacks the bridge must still take the handshake and refuse calls, not call through
  // an empty function.
  PageBridge unwired("main", nullptr, nullptr);
  unwired.on_message(R"({"id": 1, "cmd": "__ready"})", ignore, true);
  EXPECT_EQ(unwired.on_message(R"({"id": 2, "cmd": "x"})", ignore, true), "x") << "refused, still named";
}

// An exception from the delivery callback must not leave `on_message`; its text becomes the call's
// one answer.
TEST_F(Bridge, ACallThatThrowsIsAnsweredWithItsError) {
  PageBridge throwing("main", nullptr, [](Invocation) -> void { throw std::runtime_error("boom"); });
  auto answers = std::make_shared<Answers>();
  const Responder responder([answers](bool ok, std::string payload) {
    ++answers->count;
    answers->ok = ok;
    answers->payload = std::move(payload);
  });
  throwing.on_message(R"({"id": 1, "cmd": "__ready"})", Responder([](bool, std::string) {}), true);
  throwing.on_message(R"({"id": 2, "cmd": "x"})", responder, true);
  EXPECT_EQ(answers->count, 1);
  EXPECT_EQ(answers->payload, "the call failed: boom");
}

}  // namespace

namespace {

// Memory of this process now held in RAM. The second number in `statm` counts pages, so with
// 4096-byte pages 1000 of them give 4000 KiB.
long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST_F(Bridge, AfterABurstOfHugeMessagesTheMemoryGoesBackToTheSystem) {
  // Large blocks from the heap, not mapped on their own, and no trimming on
  // free: what glibc does once it has raised its thresholds after the first
  // huge messages, and what left the shell at its peak.
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  constexpr std::size_t kBlocks = 24;
  constexpr std::size_t kBlockBytes = 8U * 1024U * 1024U;
  std::vector<std::unique_ptr<std::string>> huge;
  std::vector<std::unique_ptr<std::string>> pins;  // small blocks that keep the freed ones off the heap's top
  // Allocates 24 blocks of 8 MiB, 192 MiB in all, each followed by a pin. The pins are 200
  // characters long so that they land on the heap and not inside the string object.
  for (std::size_t i = 0; i < kBlocks; ++i) {
    huge.push_back(std::make_unique<std::string>(kBlockBytes, 'x'));
    pins.push_back(std::make_unique<std::string>(200, 'p'));
  }
  const long peak = resident_kib();
  huge.clear();
  const long after_free = resident_kib();
  // The freed blocks must still count as resident, within 32 MiB of the peak. Otherwise the drop
  // measured below would prove nothing about the bridge.
  ASSERT_GT(after_free, peak - 32 * 1024) << "this heap gave the memory back by itself; nothing to measure";

  // These messages are over the large-message limit and are refused, so the memory has to be given
  // back whether or not a message was accepted.
  for (int i = 0; i < 5; ++i) {
    const auto answer = send(std::string(PageBridge::kLargeMessageBytes + 10, ' ') + "{not json");
    EXPECT_FALSE(answer->ok);
  }
  // The release need not have happened when `on_message` returns, so the test polls, for at most
  // 30 seconds. It asks for 100 MiB of the 192 MiB freed, which leaves room for other use of the
  // heap.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (resident_kib() > after_free - 100 * 1024 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LT(resident_kib(), after_free - 100 * 1024)
      << "peak " << peak << " KiB, after the burst " << after_free << " KiB, now " << resident_kib() << " KiB";
}

}  // namespace
