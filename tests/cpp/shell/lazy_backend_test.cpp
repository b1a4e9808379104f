#include "webshell/gtk/lazy_backend.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LazyBackend, AMissingModuleIsAStartUpErrorNotACrash) {
  auto backend = webshell::gtk::make_lazy_backend({}, "/nonexistent/libquorvelle-gtk.so");
  // Before anything needs the toolkit, nothing is loaded.
  EXPECT_TRUE(backend->windows().empty());
  EXPECT_TRUE(backend->on_main_thread());
  EXPECT_FALSE(backend->request_exit(0));
  EXPECT_TRUE(backend->post([] {}).ok());

  webshell::Manifest manifest;
  auto window = backend->create_window(webshell::WindowConfig{}, manifest);
  ASSERT_FALSE(window.ok());
  EXPECT_NE(window.message().find("cannot load the desktop backend /nonexistent/libquorvelle-gtk.so"),
            std::string::npos)
      << window.message();

  bool ready_ran = false;
  EXPECT_EQ(backend->run([&] { ready_ran = true; }), 1);
  EXPECT_TRUE(ready_ran);
  bool answered = true;
  backend->show_message_dialog({}, [&](bool ok) { answered = ok; });
  EXPECT_FALSE(answered);
}

}  // namespace
