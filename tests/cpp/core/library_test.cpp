// The one loader of optional libraries.
#include "webshell/core/library.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Calling the function found proves that the address is the right one, as its process id must
// match a direct call. An unknown name gives null, so callers have to test the pointer before
// using it.
TEST(OptionalLibrary, FindsTheFunctionsOfALibraryItOpened) {
  auto libc = webshell::OptionalLibrary::open("libc.so.6", "the C library");
  ASSERT_TRUE(libc.ok()) << libc.message();
  using GetPid = pid_t (*)();
  const auto get_pid = libc->function<GetPid>("getpid");
  ASSERT_NE(get_pid, nullptr);
  EXPECT_EQ(get_pid(), ::getpid());
  EXPECT_EQ(libc->function<GetPid>("no_such_function_here"), nullptr);
}

// Just the start of the message is compared, because the reason after the colon is the system
// loader's own wording.
TEST(OptionalLibrary, SaysWhatCouldNotBeLoadedAndWhy) {
  const auto missing = webshell::OptionalLibrary::open("/nonexistent/libthing.so", "the thing");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.message().starts_with("cannot load the thing /nonexistent/libthing.so: ")) << missing.message();
}

TEST(OptionalLibrary, FindsFilesNextToTheExecutable) {
  const std::string path = webshell::next_to_executable("libx.so");
  EXPECT_TRUE(path.ends_with("/libx.so")) << path;
  EXPECT_EQ(path.front(), '/');
}

}  // namespace
