/*
 * Answers the page's calls by comparing the operation's name with those a service handles and
 * passing others on to Service::invoke. Arguments are read with text_arg, and a missing one either
 * rejects the call or falls back to a default. Work that yields only success or failure is
 * answered through `answer`. Two paths differ: a message dialog is answered later, from its
 * callback, and a restart through execv leaves nobody to answer when it succeeds.
 */
#include "webshell/services/platform_services.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "webshell/linux/xdg_entries.hpp"

namespace webshell {

namespace {

// A missing key and a value of another type both give nullopt, so callers cannot tell them apart:
// a title of 5 reads like no title.
std::optional<std::string> text_arg(const Invocation& call, const char* key) {
  auto found = call.args.find(key);
  if (found == call.args.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Success carries no value, so the page receives null.
void answer(const Invocation& call, const Result<void>& result) {
  if (result) {
    call.responder.resolve(nullptr);
  } else {
    call.responder.reject(result.message());
  }
}

Result<void> launch_default(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    // Copied before the error is freed, because the message belongs to it.
    std::string message = error != nullptr ? error->message : "the address could not be opened";
    if (error != nullptr) g_error_free(error);
    return make_error(message);
  }
  return success();
}

desktop::SchemeHandler app_entry(const App& app) {
  const auto& manifest = app.manifest();
  // The last member, the icon, starts empty and is filled only when the manifest has a window
  // icon.
  desktop::SchemeHandler entry{manifest.identifier, manifest.package.name, desktop::current_executable(), {}};
  if (manifest.default_window_icon) entry.icon_png = manifest.default_window_icon->png;
  return entry;
}

}  // namespace

// An empty launcher selects launch_default, so launcher_ can be called without a check.
OpenerService::OpenerService(Launcher launcher)
    : launcher_(launcher ? std::move(launcher) : Launcher(&launch_default)) {}

void OpenerService::invoke(App& app, const std::string& operation, const Invocation& call) {
  if (operation == "open_url") {
    auto url = text_arg(call, "url");
    if (!url) return call.responder.reject("invalid args `url` for command `open_url`: expected a text");
    const auto scope = app.manifest().grant.scopes.find("opener");
    // No "opener" scope in the grant means that every address is refused.
    if (scope == app.manifest().grant.scopes.end() || !url_in_scope(scope->second, *url)) {
      return call.responder.reject("Not allowed to open url " + *url);
    }
    return answer(call, launcher_(*url));
  }
  Service::invoke(app, operation, call);
}

// No argument can make this fail: a missing message is shown as empty text, a missing title
// becomes the package name, an unlisted kind such as "question" becomes Info, and button sets
// other than "OkCancel" become a single Ok.
void DialogService::invoke(App& app, const std::string& operation, const Invocation& call) {
  if (operation == "message") {
    MessageDialog dialog;
    dialog.message = text_arg(call, "message").value_or("");
    dialog.title = text_arg(call, "title").value_or(app.manifest().package.name);
    const std::string kind = text_arg(call, "kind").value_or("info");
    dialog.kind = kind == "error" ? MessageDialog::Kind::Error
                  : kind == "warning" ? MessageDialog::Kind::Warning
                                      : MessageDialog::Kind::Info;
    const std::string buttons = text_arg(call, "buttons").value_or("Ok");
    dialog.buttons = buttons == "OkCancel" ? MessageDialog::Buttons::OkCancel : MessageDialog::Buttons::Ok;
    // Copied into the callback, which may run after this method has returned and `call` is gone.
    Responder responder = call.responder;
    app.backend().show_message_dialog(dialog, [responder](bool ok) { responder.resolve(ok); });
    return;
  }
  Service::invoke(app, operation, call);
}

void FsService::invoke(App& app, const std::string& operation, const Invocation& call) {
  Service::invoke(app, operation, call);
}

// An empty function is kept as it is; invoke tests for it and then re-executes the program itself.
ProcessService::ProcessService(Restart restart) : restart_(std::move(restart)) {}

void ProcessService::invoke(App& app, const std::string& operation, const Invocation& call) {
  if (operation == "restart") {
    if (restart_) return answer(call, restart_());
    const std::string executable = desktop::current_executable();
    if (executable.empty()) return call.responder.reject("the program's own path is unknown");
    // Holds only the program's path and the closing null that execv requires, so the arguments of
    // the current run are not passed on. execv does not write to the strings, which makes the
    // const_cast harmless.
    char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    ::execv(executable.c_str(), argv);
    // Reached only when execv failed, since on success it does not return.
    return call.responder.reject(std::string("restart failed: ") + std::strerror(errno));
  }
  Service::invoke(app, operation, call);
}

void NotificationService::invoke(App& app, const std::string& operation, const Invocation& call) {
  // Notifications need no permission from the user on this platform.
  if (operation == "is_permission_granted") return call.responder.resolve(true);
  if (operation == "request_permission" || operation == "permission_state" || operation == "check_permissions") {
    return call.responder.resolve("granted");
  }
  Service::invoke(app, operation, call);
}

void UpdaterService::invoke(App& app, const std::string& operation, const Invocation& call) {
  Service::invoke(app, operation, call);
}

// The folders are worked out from the environment on each call, so no state is kept here between
// enabling, disabling and asking. Asking yields a boolean; the other two yield null or an error
// text.
void AutostartService::invoke(App& app, const std::string& operation, const Invocation& call) {
  const auto folders = desktop::XdgFolders::from_environment();
  const std::string& identifier = app.manifest().identifier;
  if (operation == "is_enabled") return call.responder.resolve(desktop::autostart_enabled(folders, identifier));
  if (operation == "enable") return answer(call, desktop::enable_autostart(folders, app_entry(app), launch_args_));
  if (operation == "disable") return answer(call, desktop::disable_autostart(folders, identifier));
  Service::invoke(app, operation, call);
}

}  // namespace webshell
