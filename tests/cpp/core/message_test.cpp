// What a message from the page must look like before the bridge acts on it.
#include "webshell/core/message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "webshell/core/command_line.hpp"
#include "webshell/core/invocation.hpp"

namespace {

struct MessageCase {
  std::string name;
  std::string text;
  std::string error;  // empty: accepted
};

// Found by GoogleTest through the type's namespace. It gives each case its name in the test
// listing, so names must be unique and made of letters and digits.
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class BridgeMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(BridgeMessages, AreCheckedBeforeAnythingActsOnThem) {
  const auto parsed = webshell::parse_bridge_message(GetParam().text);
  if (GetParam().error.empty()) {
    EXPECT_TRUE(parsed.ok()) << parsed.message();
  } else {
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.message(), GetParam().error);
  }
}

// Writes all the openings and then all the closings: two levels of the default give `[[]]`.
std::string nested(std::size_t levels, const std::string& open = "[", const std::string& close = "]") {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += open;
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text;
}

// Puts the value two levels deep, inside the message object and its `args`.
std::string call_with(const std::string& value) {
  return R"({"id": 1, "cmd": "fs|exists", "args": {"path": )" + value + "}}";
}

// The deepest accepted value is two levels short of the limit because `call_with` adds two itself.
// The nested objects have nothing after the innermost colon and so are not valid JSON, yet the
// expected error is the depth one: depth is judged before the text is parsed. Brackets inside
// strings are free, even after an escaped quote.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeMessages,
    testing::Values(MessageCase{"Call", R"({"id": 1, "cmd": "fs|exists", "args": {"path": "/a"}})", ""},
                    MessageCase{"NoArgs", R"({"id": 2, "cmd": "__ready"})", ""},
                    MessageCase{"NotJson", "{", "invalid message: not a JSON object"},
                    MessageCase{"NotAnObject", "[1]", "invalid message: not a JSON object"},
                    MessageCase{"NoId", R"({"cmd": "x"})", "invalid message: no id"},
                    MessageCase{"EmptyCommand", R"({"id": 1, "cmd": ""})", "invalid message: no command name"},
                    MessageCase{"ArgsNotAnObject", R"({"id": 1, "cmd": "x", "args": [1]})",
                                "invalid message: args must be an object"},
                    MessageCase{"NestedAsDeepAsAllowed", call_with(nested(webshell::kMaxMessageDepth - 2)), ""},
                    MessageCase{"NestedTooDeep", call_with(nested(300'000)),
                                "invalid message: nested deeper than 256 levels"},
                    MessageCase{"ObjectsNestedTooDeep", call_with(nested(1000, R"({"a":)", "}")),
                                "invalid message: nested deeper than 256 levels"},
                    MessageCase{"BracketsInsideTextDoNotCount", call_with("\"" + nested(10'000) + "\""), ""},
                    MessageCase{"EscapedQuotesInsideText", call_with(R"("a\"[[[[")"), ""}),
    testing::PrintToStringParamName());

// In the first text the object, the array and the inner object make 3, and the brackets in the
// string add nothing. In the second the backslash is itself escaped, so the next quote closes the
// string and the bracket after it counts.
TEST(BridgeMessages, CountNestingOutsideStringsOnly) {
  EXPECT_EQ(webshell::json_nesting_depth(R"({"a": [1, {"b": "[[["}]})"), 3U);
  EXPECT_EQ(webshell::json_nesting_depth(R"("\\" [)"), 1U);
}

// Lengths are passed by hand because a view made from a plain literal would stop at the first NUL.
// A NUL ends an argument, so the last one adds no empty entry, while two in a row do. Bytes that
// are not UTF-8 pass through unchanged, and a last argument without its NUL is still kept.
TEST(CommandLine, SplitsAtNulAndKeepsEmptyArguments) {
  using webshell::split_command_line;
  using Args = std::vector<std::string>;
  EXPECT_EQ(split_command_line(std::string_view("q\0--hidden\0", 11)), (Args{"q", "--hidden"}));
  EXPECT_EQ(split_command_line(std::string_view("q\0\0x\0", 5)), (Args{"q", "", "x"}));
  EXPECT_EQ(split_command_line(std::string_view("q\0\xff\0", 4)), (Args{"q", "\xff"}));
  EXPECT_EQ(split_command_line("q"), (Args{"q"}));
  EXPECT_EQ(split_command_line(""), Args{});
  EXPECT_FALSE(webshell::own_command_line().empty());
}

// Parking settles the call for good: the park callback runs once, and later answers or parks do
// nothing.
TEST(Responder, AParkedCallIsNeverAnswered) {
  int answers = 0, parks = 0;
  const webshell::Responder responder([&](bool, std::string) { ++answers; }, [&] { ++parks; });
  responder.park();
  responder.resolve(nullptr);
  responder.reject("late");
  responder.park();
  EXPECT_EQ(answers, 0);
  EXPECT_EQ(parks, 1);
}

// Unlike an event, where bad bytes are replaced, an answer with such text turns into a rejection,
// so the page does not take an altered value for the real one.
TEST(Responder, AnAnswerThatIsNotUtf8IsRefusedClearly) {
  std::optional<std::pair<bool, std::string>> got;
  const webshell::Responder responder([&](bool ok, std::string text) { got.emplace(ok, std::move(text)); });
  responder.resolve(nlohmann::json(std::string("name-\xff")));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, std::make_pair(false, std::string("the answer holds text that is not UTF-8")));
}

// A result answers with its value (null for a void one) or its error text.
TEST(Responder, AnswersAResultWithItsValueOrItsError) {
  std::vector<std::pair<bool, std::string>> got;
  // Makes a new responder for each result, since one responder gives a single answer.
  const auto answer = [&](const auto& result) {
    const webshell::Responder responder([&](bool ok, std::string text) { got.emplace_back(ok, std::move(text)); });
    responder.answer(result);
  };
  answer(webshell::success());
  answer(webshell::Result<void>(webshell::make_error("the window is gone")));
  answer(webshell::Result<bool>(true));
  answer(webshell::Result<nlohmann::json>(nlohmann::json{{"a", 1}}));
  // The result itself is a success, but its text cannot be sent, so the page gets a failure.
  answer(webshell::Result<nlohmann::json>(nlohmann::json(std::string("name-\xff"))));
  EXPECT_EQ(got, (std::vector<std::pair<bool, std::string>>{{true, "null"},
                                                            {false, "the window is gone"},
                                                            {true, "true"},
                                                            {true, R"({"a":1})"},
                                                            {false, "the answer holds text that is not UTF-8"}}));
}

}  // namespace
