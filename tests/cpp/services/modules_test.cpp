// The layer's own modules (event, path, window): what a call with arguments
// of the wrong shape is told, in the same words as every service's.
#include <gtest/gtest.h>

#include "service_fixture.hpp"

namespace {

using nlohmann::json;

// One call with arguments of the wrong shape. `rejection` is the whole message, unlike a part to
// search for, so any change of wording in the shared reader shows up here.
struct BadArguments {
  std::string name;
  std::string command;
  json args;
  std::string rejection;
};

void PrintTo(const BadArguments& c, std::ostream* out) { *out << c.name; }

class ModuleArguments : public testing::TestWithParam<BadArguments> {};

// Each case gets its own home and app, so the window log that is checked at the end can only hold
// what this one call caused.
TEST_P(ModuleArguments, AreRejectedWithTheReadersText) {
  servicetest::PrivateHome home;
  servicetest::ServiceApp app;
  const auto& c = GetParam();
  // The message names the command without its module, so `event|listen` appears as `listen`. The
  // prefix "rejected with " comes from `describe` and sets a rejection apart from an answer with
  // the same text.
  EXPECT_EQ(servicetest::describe(*app.call(c.command, c.args)), "rejected with " + c.rejection);
  EXPECT_TRUE(app.backend().log->snapshot().empty()) << "nothing reached the window";
}

// An absent argument, an empty one and one of the wrong type get the same words, because the text
// states what was expected and not what was found. In `JoinANumber` the braces make the array
// ["a", 1], so one wrong element is enough to refuse the whole list.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleArguments,
    testing::Values(BadArguments{"ListenWithoutEvent", "event|listen", json::object(),
                                 "invalid args `event` for command `listen`: expected a non-empty text"},
                    BadArguments{"EmitEmptyEvent",
                                 "event|emit",
                                 {{"event", ""}},
                                 "invalid args `event` for command `emit`: expected a non-empty text"},
                    BadArguments{"EmitEventNotText",
                                 "event|emit",
                                 {{"event", 3}},
                                 "invalid args `event` for command `emit`: expected a non-empty text"},
                    BadArguments{"JoinNotAList",
                                 "path|join",
                                 {{"paths", "a/b"}},
                                 "invalid args `paths` for command `join`: expected a list of texts"},
                    BadArguments{"JoinANumber",
                                 "path|join",
                                 {{"paths", {"a", 1}}},
                                 "invalid args `paths` for command `join`: expected a list of texts"},
                    BadArguments{"ResolveWithoutPaths", "path|resolve", json::object(),
                                 "invalid args `paths` for command `resolve`: expected a list of texts"},
                    BadArguments{"BasenameWithoutPath", "path|basename", json::object(),
                                 "invalid args `path` for command `basename`: expected a text"},
                    BadArguments{"DirnameOfANumber",
                                 "path|dirname",
                                 {{"path", 7}},
                                 "invalid args `path` for command `dirname`: expected a text"},
                    BadArguments{"WindowLabelNotText",
                                 "window|show",
                                 {{"label", 1}},
                                 "invalid args `label` for command `show`: expected a text"}),
    servicetest::CaseName());

// `ModuleArguments` is only the name of the suite here: `TEST` does not use the class above, so
// there is no parameter and the home and app are made locally.
TEST(ModuleArguments, GoodArgumentsAreAnswered) {
  servicetest::PrivateHome home;
  servicetest::ServiceApp app;
  // The parts are joined and then normalised: "a" and "b/../c" give "a/b/../c", where "b/.."
  // cancels out and "a/c" remains.
  EXPECT_EQ(servicetest::value_of(*app.call("path|join", {{"paths", {"a", "b/../c"}}})), "a/c");
  EXPECT_EQ(servicetest::value_of(*app.call("path|basename", {{"path", "/a/b.txt"}})), "b.txt");
  EXPECT_TRUE(servicetest::value_of(*app.call("event|listen", {{"event", "x"}})).is_number());
  EXPECT_EQ(servicetest::value_of(*app.call("window|show", {{"label", "main"}})), nullptr);
  // A null label counts as no label and not as a wrong type, unlike the number in the table above.
  EXPECT_EQ(servicetest::value_of(*app.call("window|show", {{"label", nullptr}})), nullptr) << "null: the caller's";
  // The two entries show that the null label reached "main", and that the path and event calls
  // before them asked nothing of the window.
  EXPECT_EQ(app.backend().log->snapshot(), (std::vector<std::string>{"main:show", "main:show"}));
}

// `answer` is the full text from `describe`, including "resolved with" or "rejected with", so one
// table can hold both outcomes. Resolved values are written as JSON, which is why texts appear in
// quotes.
struct GrantedCall {
  std::string name;
  std::string command;
  json args;
  std::string answer;
};

void PrintTo(const GrantedCall& c, std::ostream* out) { *out << c.name; }

class ModuleOperations : public testing::TestWithParam<GrantedCall> {};

// Each granted operation reaches the handler its module's table gives it; the
// modules this platform does not offer say so in the words of every service.
TEST_P(ModuleOperations, AreAnsweredByTheirRow) {
  servicetest::PrivateHome home;
  servicetest::ServiceApp app;
  const auto& c = GetParam();
  EXPECT_EQ(servicetest::describe(*app.call(c.command, c.args)), c.answer);
}

// Some rows settle a choice. The extension of "b.tar.gz" is only the last part, "gz", without its
// dot. In "/a/./b/../c" the "." is dropped and "b/.." cancels out, leaving "/a/c". The label
// "other" has the right type but names no window, so it is rejected by the lookup and not as an
// invalid argument. The last four rows are rejected with the full command name, module included.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleOperations,
    testing::Values(
        GrantedCall{"AppOneWindow", "app|supports_multiple_windows", json::object(), "resolved with false"},
        GrantedCall{"AppRemoveListener", "app|remove_listener", json::object(), "resolved with null"},
        GrantedCall{"EventUnlisten", "event|unlisten", {{"event", "x"}}, "resolved with null"},
        GrantedCall{"PathExtname", "path|extname", {{"path", "/a/b.tar.gz"}}, "resolved with \"gz\""},
        GrantedCall{"PathIsAbsolute", "path|is_absolute", {{"path", "a/b"}}, "resolved with false"},
        GrantedCall{"PathNormalize", "path|normalize", {{"path", "/a/./b/../c"}}, "resolved with \"/a/c\""},
        GrantedCall{"WindowAll", "window|get_all_windows", json::object(), "resolved with [\"main\",\"settings\"]"},
        GrantedCall{"WindowTitleAskedOfTheWindow", "window|title", json::object(), "resolved with \"title\""},
        GrantedCall{"WindowOfNoSuchLabel", "window|title", {{"label", "other"}}, "rejected with window not found"},
        GrantedCall{"Menu", "menu|new", json::object(), "rejected with menu|new is not available on this platform"},
        GrantedCall{"Tray", "tray|set_tooltip", json::object(),
                    "rejected with tray|set_tooltip is not available on this platform"},
        GrantedCall{"Image", "image|size", json::object(),
                    "rejected with image|size is not available on this platform"},
        GrantedCall{"Webview", "webview|webview_size", json::object(),
                    "rejected with webview|webview_size is not available on this platform"}),
    servicetest::CaseName());

}  // namespace
