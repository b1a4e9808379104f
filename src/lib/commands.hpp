// The six commands the page sends to the shell, and the window operations
// they share with the handlers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "webshell/core/app.hpp"
#include "webshell/core/arguments.hpp"

namespace quorvelle {

// The window `main`, only when every web view it holds carries its label.
std::shared_ptr<webshell::Window> main_window(const webshell::App& app);

// Shows, unminimises and focuses the window `main`, ignoring each result.
// With a launcher's activation token the window may take the focus where the
// desktop prevents focus stealing.
void show_main_window(const webshell::App& app, const std::string& activation_token = {});

// Takes the six commands; answers false for any other name.
bool command_dispatcher(webshell::App& app, const webshell::Invocation& call);

// Argument readers with the bridge's rejection texts (exposed for tests).
using webshell::arguments::read_bool;
using webshell::arguments::read_text;
using webshell::arguments::read_u32;

}  // namespace quorvelle
