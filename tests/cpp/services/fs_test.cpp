// The file service's operations on disk, inside the scope.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "service_fixture.hpp"
#include "webshell/services/base64.hpp"

namespace {

using nlohmann::json;
using servicetest::PrivateHome;
using servicetest::ServiceApp;
using servicetest::value_of;
namespace fs = std::filesystem;

// The pointer and size are passed as a view of bytes, so a NUL inside the text is encoded like any
// other byte and does not end it.
std::string base64_of(const std::string& text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return webshell::base64::encode({bytes, text.size()});
}

// GoogleTest builds a fresh fixture for each test, so no file or open resource carries over from
// one to the next. The tests send a call by its "fs|operation" name with JSON arguments, judge the
// answer, and then look at the disk directly rather than through the service, so that a call which
// answers well but does the wrong thing still fails.
class Files : public testing::Test {
 protected:
  std::string in_downloads(const std::string& name) const { return (home_.downloads() / name).string(); }
  // The caller's object is taken by value and `path` and `data` are set last, so they replace
  // equal keys in `extra`. The answer is returned unjudged, because some tests expect a refusal.
  std::shared_ptr<fake::Answer> write(const std::string& path, const std::string& data, json extra = json::object()) {
    extra["path"] = path;
    extra["data"] = data;
    return app_.call("fs|write_file", extra);
  }
  // The order of a directory iteration is unspecified, so the names are sorted before anyone
  // compares them. Names that start with a dot are listed too, which lets a hidden leftover show
  // up.
  std::vector<std::string> downloads_listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home_.downloads())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members are built in this order and destroyed in reverse, so the home is in place before
  // `app_` starts and outlives it. Keep the order: `app_` is not handed the home, so the compiler
  // would not notice a swap.
  PrivateHome home_;
  ServiceApp app_;
};

TEST_F(Files, WritesBytesAndReadsThemBack) {
  // The length is needed because the text starts with a NUL; without it the string would be empty.
  // It counts 4 escaped bytes and the 8 of " binary\n". The space also ends the escape `\xff`,
  // which would otherwise take the "b" as another hex digit.
  const std::string bytes("\x00\x01\xfe\xff binary\n", 12);
  // `ok` is an optional, so it is compared with a filled one. A plain truth test would only ask
  // whether a value is set, and would pass for false as well.
  ASSERT_EQ(write(in_downloads("a.bin"), base64_of(bytes))->ok, std::optional<bool>(true));
  EXPECT_EQ(servicetest::read_file(home_.downloads() / "a.bin"), bytes);
  EXPECT_EQ(value_of(*app_.call("fs|read_file", {{"path", in_downloads("a.bin")}})), base64_of(bytes));
}

TEST_F(Files, ReplacesAFileWholeAndKeepsItsMode) {
  // The old text has 26 bytes and the new one 3, so a write that went over the old bytes without
  // cutting the file would leave 23 of them behind.
  servicetest::write_file(home_.downloads() / "a.txt", "old content that is longer");
  // Under the common umask 022 a newly created file would get 0644, so 0600 shows whether the mode
  // came from the file that was replaced.
  fs::permissions(home_.downloads() / "a.txt", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(write(in_downloads("a.txt"), base64_of("new"))->ok, std::optional<bool>(true));
  EXPECT_EQ(servicetest::read_file(home_.downloads() / "a.txt"), "new");
  EXPECT_EQ(fs::status(home_.downloads() / "a.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(downloads_listing(), std::vector<std::string>{"a.txt"}) << "no temporary file is left";
}

TEST_F(Files, AppendsWhenAsked) {
  ASSERT_EQ(write(in_downloads("log.txt"), base64_of("one\n"))->ok, std::optional<bool>(true));
  // The first write had no `append` and no file to start from; this one must keep its "one\n" and
  // add after it.
  ASSERT_EQ(write(in_downloads("log.txt"), base64_of("two\n"), {{"append", true}})->ok, std::optional<bool>(true));
  EXPECT_EQ(servicetest::read_file(home_.downloads() / "log.txt"), "one\ntwo\n");
}

// One refused call. `error` is only a part of the expected message, since the test searches the
// payload for it.
struct BadWrite {
  std::string name;
  json args;  // "path" is set to the existing file unless given
  std::string error;
};

// GoogleTest finds this overload through the type's namespace and uses it in its messages; without
// it a failing case would be shown as raw bytes.
void PrintTo(const BadWrite& c, std::ostream* out) { *out << c.name; }

// `Files` already derives from `testing::Test`, so only the parameter interface is added;
// `TestWithParam` would bring in a second `testing::Test` base.
class BadWrites : public Files, public testing::WithParamInterface<BadWrite> {};

TEST_P(BadWrites, AreRefusedAndLoseNothing) {
  servicetest::write_file(home_.downloads() / "keep.txt", "precious");
  // The placeholders are replaced in the JSON text, which is then parsed again. Dumping writes the
  // NUL of the `NulInPath` row as an escape, so it survives the trip.
  json args = json::parse(home_.expand(GetParam().args.dump()));
  // Only a missing `path` is filled in. The row whose path is the number 7 keeps it, or it would
  // test nothing.
  if (!args.contains("path")) args["path"] = in_downloads("keep.txt");
  const auto answer = app_.call("fs|write_file", args);
  ASSERT_EQ(answer->ok, std::optional<bool>(false)) << servicetest::describe(*answer);
  EXPECT_NE(answer->payload.find(GetParam().error), std::string::npos) << answer->payload;
  EXPECT_EQ(servicetest::read_file(home_.downloads() / "keep.txt"), "precious");
  // The listing also shows that a refused call added no file or folder, such as the `missing` one.
  EXPECT_EQ(downloads_listing(), std::vector<std::string>{"keep.txt"});
}

// The first three rows break base64 in different ways: a character outside the alphabet, 3
// characters where groups of 4 are needed, and leftover bits. For the last, "aGk=" is "hi" and
// ends in k, 36 or 100100; l is 37 or 100101, whose lowest bit belongs to no byte. A lax decoder
// would drop it and also return "hi".
INSTANTIATE_TEST_SUITE_P(
    Cases, BadWrites,
    testing::Values(BadWrite{"NotBase64", {{"data", "a*c="}}, "not base64"},
                    BadWrite{"BadLength", {{"data", "aGk"}}, "not base64"},
                    BadWrite{"StrayBits", {{"data", "aGl="}}, "not base64"},
                    BadWrite{"NumbersInsteadOfText", {{"data", json::array({1, 2})}}, "invalid args `data`"},
                    BadWrite{"NoData", json::object(), "invalid args `data`"},
                    BadWrite{"PathNotText", {{"path", 7}, {"data", "aGk="}}, "invalid args `path`"},
                    BadWrite{"NulInPath", {{"path", std::string("/tmp/a\0b", 8)}, {"data", "aGk="}}, "NUL"},
                    BadWrite{"AppendNotBoolean", {{"data", "aGk="}, {"append", "yes"}}, "invalid args `append`"},
                    BadWrite{
                        "MissingFolder", {{"path", "{DOWNLOAD}/missing/x.txt"}, {"data", "aGk="}}, "cannot write"}),
    servicetest::CaseName());

TEST_F(Files, WriteThroughADanglingLinkIsRefused) {
  // The target does not exist yet and lies outside the scope. Opening the link to create a file
  // would follow it and make `new.txt` there, so the missing target must not be taken for a
  // harmless new name.
  fs::create_symlink(home_.outside() / "new.txt", home_.downloads() / "dangling.txt");
  const auto answer = write(in_downloads("dangling.txt"), base64_of("x"));
  EXPECT_EQ(answer->ok, std::optional<bool>(false)) << servicetest::describe(*answer);
  EXPECT_FALSE(fs::exists(home_.outside() / "new.txt"));
}

TEST_F(Files, ALinkThatStaysInsideTheScopeIsFollowed) {
  fs::create_directories(home_.app_local_data() / "docs");
  // The link sits in one admitted folder and leads into another, so it is where the path ends up
  // that counts, and a link as such is no reason to refuse.
  fs::create_directory_symlink(home_.app_local_data() / "docs", home_.downloads() / "docs");
  ASSERT_EQ(write(in_downloads("docs/n.txt"), base64_of("inside"))->ok, std::optional<bool>(true));
  EXPECT_EQ(servicetest::read_file(home_.app_local_data() / "docs/n.txt"), "inside");
}

TEST_F(Files, ExistsAnswersForPathsInsideTheScope) {
  servicetest::write_file(home_.downloads() / "here.txt", "");
  EXPECT_EQ(value_of(*app_.call("fs|exists", {{"path", in_downloads("here.txt")}})), true);
  EXPECT_EQ(value_of(*app_.call("fs|exists", {{"path", in_downloads("gone.txt")}})), false);
  // Here a regular file stands where a folder is needed. The system reports that differently from
  // a missing name, yet the answer must be false and not an error.
  EXPECT_EQ(value_of(*app_.call("fs|exists", {{"path", in_downloads("here.txt/below")}})), false);
}

TEST_F(Files, MakesFoldersOneOrManyLevels) {
  // Without `recursive` the missing parents `a` and `a/b` make the call fail. With it the parents
  // are made, and repeating the call succeeds because the folder is already there.
  EXPECT_EQ(app_.call("fs|mkdir", {{"path", in_downloads("a/b/c")}})->ok, std::optional<bool>(false));
  EXPECT_EQ(app_.call("fs|mkdir", {{"path", in_downloads("a/b/c")}, {"recursive", true}})->ok,
            std::optional<bool>(true));
  EXPECT_TRUE(fs::is_directory(home_.downloads() / "a/b/c"));
  EXPECT_EQ(app_.call("fs|mkdir", {{"path", in_downloads("a/b/c")}, {"recursive", true}})->ok,
            std::optional<bool>(true));
  const auto again = app_.call("fs|mkdir", {{"path", in_downloads("a")}});
  EXPECT_EQ(again->ok, std::optional<bool>(false)) << "an existing folder is an error without recursive";
  EXPECT_EQ(app_.call("fs|mkdir", {{"path", (home_.webview_data() / "x").string()}, {"recursive", true}})->ok,
            std::optional<bool>(false));
  // Recursive creation makes parents first, so the refusal has to come before any of them is made.
  EXPECT_FALSE(fs::exists(home_.webview_data()));
}

TEST_F(Files, ReadsTextOnlyWhenItIsUtf8) {
  servicetest::write_file(home_.downloads() / "t.txt", "Привет\n");
  // The bytes 0xff and 0xfe cannot occur in UTF-8, so this file must be refused instead of being
  // answered with replaced characters.
  servicetest::write_file(home_.downloads() / "b.txt", "\xff\xfe");
  EXPECT_EQ(value_of(*app_.call("fs|read_text_file", {{"path", in_downloads("t.txt")}})), "Привет\n");
  const auto binary = app_.call("fs|read_text_file", {{"path", in_downloads("b.txt")}});
  EXPECT_EQ(binary->ok, std::optional<bool>(false));
  EXPECT_NE(binary->payload.find("not UTF-8"), std::string::npos) << binary->payload;
}

TEST_F(Files, ReadingAFifoFailsInsteadOfWaiting) {
  // Opening a FIFO to read normally blocks until someone opens it to write, and nobody does here,
  // so a plain open would hang the test. Mode 0600 lets the owner read it, so permissions are not
  // what refuses the call.
  ASSERT_EQ(::mkfifo((home_.downloads() / "pipe").c_str(), 0600), 0);
  const auto answer = app_.call("fs|read_file", {{"path", in_downloads("pipe")}});
  EXPECT_EQ(answer->ok, std::optional<bool>(false));
  EXPECT_NE(answer->payload.find("not a regular file"), std::string::npos) << answer->payload;
}

TEST_F(Files, ListsAFolderByName) {
  const fs::path folder = home_.downloads() / "listed";
  fs::create_directories(folder / "sub");
  servicetest::write_file(folder / "b.txt", "");
  // The link leads to a regular file but is expected with `isFile` false: entries are described as
  // they are, without following links. `sub` is made first and listed last, so creation order
  // cannot pass for name order.
  fs::create_symlink("b.txt", folder / "a-link");
  const json expected = json::array({
      {{"name", "a-link"}, {"isDirectory", false}, {"isFile", false}, {"isSymlink", true}},
      {{"name", "b.txt"}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", false}},
      {{"name", "sub"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}},
  });
  EXPECT_EQ(value_of(*app_.call("fs|read_dir", {{"path", folder.string()}})), expected);
}

TEST_F(Files, WritesThroughAnOpenedFile) {
  const auto opened = app_.call("fs|open", {{"path", in_downloads("o.txt")},
                                            {"options", {{"write", true}, {"create", true}, {"truncate", true}}}});
  const json rid = value_of(*opened);
  // The calls below need a valid `rid`, so the test stops here if there is none.
  ASSERT_TRUE(rid.is_number_unsigned()) << servicetest::describe(*opened);
  // The answer counts decoded bytes: "abc" gives 3, though its base64 has 4 characters. The next
  // write goes on from there, so the file holds "abcde".
  EXPECT_EQ(value_of(*app_.call("fs|write", {{"rid", rid}, {"data", base64_of("abc")}})), 3);
  EXPECT_EQ(value_of(*app_.call("fs|write", {{"rid", rid}, {"data", base64_of("de")}})), 2);
  // The file is read while the resource is still open, so written bytes must not wait in a buffer
  // until the close.
  EXPECT_EQ(servicetest::read_file(home_.downloads() / "o.txt"), "abcde");

  // The page closes it the way it closes any resource.
  EXPECT_EQ(app_.call("resources|close", {{"rid", rid}})->ok, std::optional<bool>(true));
  EXPECT_EQ(app_.app().service<webshell::FsService>()->open_resources(), 0U);
  // Closing drops the `rid`, so both a second close and a later write with it are refused.
  EXPECT_EQ(app_.call("resources|close", {{"rid", rid}})->ok, std::optional<bool>(false));
  EXPECT_EQ(app_.call("fs|write", {{"rid", rid}, {"data", base64_of("x")}})->ok, std::optional<bool>(false));
}

TEST_F(Files, OpenOptionsMustMakeSense) {
  // `create` without `write` must be refused before the file is opened, or an empty `n.txt` would
  // be left behind.
  const auto create_read_only =
      app_.call("fs|open", {{"path", in_downloads("n.txt")}, {"options", {{"create", true}}}});
  EXPECT_EQ(create_read_only->ok, std::optional<bool>(false));
  EXPECT_FALSE(fs::exists(home_.downloads() / "n.txt"));
  servicetest::write_file(home_.downloads() / "e.txt", "");
  const auto create_new =
      app_.call("fs|open", {{"path", in_downloads("e.txt")}, {"options", {{"write", true}, {"createNew", true}}}});
  EXPECT_EQ(create_new->ok, std::optional<bool>(false)) << "createNew refuses an existing file";
}

TEST_F(Files, ReadsTextLineByLine) {
  // The text covers a CRLF ending, an LF ending, an empty line and a last line without an ending.
  servicetest::write_file(home_.downloads() / "lines.txt", "first\r\nsecond\n\nlast");
  const json rid = value_of(*app_.call("fs|read_text_file_lines", {{"path", in_downloads("lines.txt")}}));
  std::vector<json> seen;
  // Four lines take five calls, as the end is an answer of its own. An empty line is "" with
  // `done` false, while the end is null with `done` true, so a reader must not stop at an empty
  // text.
  for (int i = 0; i < 5; ++i) seen.push_back(value_of(*app_.call("fs|read_text_file_lines_next", {{"rid", rid}})));
  const std::vector<json> expected{
      {{"line", "first"}, {"done", false}}, {{"line", "second"}, {"done", false}}, {{"line", ""}, {"done", false}},
      {{"line", "last"}, {"done", false}},  {{"line", nullptr}, {"done", true}},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(app_.app().service<webshell::FsService>()->open_resources(), 0U) << "the reader is dropped at its end";
  EXPECT_EQ(app_.call("fs|read_text_file_lines_next", {{"rid", rid}})->ok, std::optional<bool>(false));
}

TEST_F(Files, ALineReaderIsNotAWritableFile) {
  servicetest::write_file(home_.downloads() / "r.txt", "x\n");
  // This `rid` is valid but belongs to a reader, so `write` has to check the kind of resource and
  // not just that the number is known.
  const json rid = value_of(*app_.call("fs|read_text_file_lines", {{"path", in_downloads("r.txt")}}));
  EXPECT_EQ(app_.call("fs|write", {{"rid", rid}, {"data", base64_of("y")}})->ok, std::optional<bool>(false));
  EXPECT_EQ(servicetest::read_file(home_.downloads() / "r.txt"), "x\n");
}

TEST_F(Files, OpenResourcesAreLimited) {
  servicetest::write_file(home_.downloads() / "r.txt", "x\n");
  // The readers are neither closed nor read to their end, so each one keeps its place. They share
  // one file, which shows that the limit counts open resources and not different files.
  for (std::size_t i = 0; i < webshell::FsService::kMaxOpenResources; ++i) {
    ASSERT_EQ(app_.call("fs|read_text_file_lines", {{"path", in_downloads("r.txt")}})->ok, std::optional<bool>(true));
  }
  const auto over = app_.call("fs|read_text_file_lines", {{"path", in_downloads("r.txt")}});
  EXPECT_EQ(over->ok, std::optional<bool>(false));
  EXPECT_NE(over->payload.find("too many open files"), std::string::npos) << over->payload;
}

TEST_F(Files, ManyWritesAtOnceAllLand) {
  std::vector<std::shared_ptr<fake::Answer>> answers;
  for (int i = 0; i < 24; ++i) {
    auto answer = std::make_shared<fake::Answer>();
    // The calls are dispatched without waiting in between, so up to 24 may be under way together.
    // Each has its own answer object and file, and the answers are awaited only after the last
    // dispatch.
    app_.app().dispatch(
        fake::call("fs|write_file",
                   {{"path", in_downloads("f" + std::to_string(i))}, {"data", base64_of(std::to_string(i))}}, answer));
    answers.push_back(answer);
  }
  for (int i = 0; i < 24; ++i) {
    ASSERT_TRUE(fake::wait_for(answers[static_cast<std::size_t>(i)]));
    EXPECT_EQ(servicetest::read_file(home_.downloads() / ("f" + std::to_string(i))), std::to_string(i));
  }
}

}  // namespace
