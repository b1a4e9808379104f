#include "webshell/services/deep_link.hpp"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "webshell/linux/xdg_entries.hpp"

namespace webshell {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(static_cast<gchar>(c))); });
  return text;
}

Result<void> register_with_desktop(const App& app, const std::string& scheme) {
  const auto& manifest = app.manifest();
  desktop::SchemeHandler handler{manifest.identifier, manifest.package.name, desktop::current_executable(), {}};
  if (manifest.default_window_icon) handler.icon_png = manifest.default_window_icon->png;
  // The scheme named after the program is its own; any other (mailto) stays
  // with the program the user chose for it.
  const auto policy = lower(scheme) == lower(manifest.package.name) ? desktop::DefaultHandler::Always
                                                                    : desktop::DefaultHandler::WhenUnset;
  return desktop::register_scheme(desktop::XdgFolders::from_environment(), handler, scheme, policy);
}

}  // namespace

std::optional<std::string> link_from_arguments(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes) {
  if (args.size() != 2) return std::nullopt;
  const std::string& candidate = args[1];
  if (!g_utf8_validate(candidate.c_str(), static_cast<gssize>(candidate.size()), nullptr)) return std::nullopt;
  if (candidate.find('\0') != std::string::npos) return std::nullopt;
  if (!g_uri_is_valid(candidate.c_str(), G_URI_FLAGS_NONE, nullptr)) return std::nullopt;
  const char* scheme = g_uri_peek_scheme(candidate.c_str());
  if (scheme == nullptr) return std::nullopt;
  const std::string found = lower(scheme);
  for (const auto& allowed : schemes) {
    if (lower(allowed) == found) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> refused_link_from_arguments(const std::vector<std::string>& args,
                                                       const std::vector<std::string>& schemes) {
  if (args.size() != 2 || link_from_arguments(args, schemes)) return std::nullopt;
  const std::string& candidate = args[1];
  const auto colon = candidate.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string scheme = lower(candidate.substr(0, colon));
  for (const auto& allowed : schemes) {
    if (lower(allowed) == scheme) return candidate;
  }
  return std::nullopt;
}

DeepLinkService::DeepLinkService(std::vector<std::string> args, Registrar registrar)
    : start_args_(std::move(args)), registrar_(registrar ? std::move(registrar) : Registrar(&register_with_desktop)) {}

Result<void> DeepLinkService::initialise(App& app) {
  const auto& settings = app.manifest().services;
  if (auto found = settings.find(std::string(kName)); found != settings.end()) {
    if (auto desktop = found->find("desktop"); desktop != found->end()) {
      if (auto schemes = desktop->find("schemes"); schemes != desktop->end() && schemes->is_array()) {
        for (const auto& scheme : *schemes) {
          if (scheme.is_string()) schemes_.push_back(scheme.get<std::string>());
        }
      }
    }
  }
  std::lock_guard lock(mutex_);
  current_ = link_from_arguments(start_args_, schemes_);
  return success();
}

std::span<const Operation<DeepLinkService>> DeepLinkService::operations() {
  using Self = DeepLinkService;
  static constexpr Operation<Self> table[] = {
      {"get_current",
       [](Self& self, App&, const std::string&, const Invocation& call) {
         // Taken, not read: the page that asks routes the link, and a page
         // started later (a reload at sign-out) must not get it again.
         auto link = self.take_current();
         call.responder.resolve(link ? Json::array({*link}) : Json(nullptr));
       },
       InDefaultSet::Yes},
      // Registration is the shell's own, at every start.
      {"register", nullptr, InDefaultSet::No},
      {"unregister", nullptr, InDefaultSet::No},
      {"is_registered", nullptr, InDefaultSet::No},
  };
  return table;
}

Result<void> DeepLinkService::register_all(const App& app) {
  for (const auto& scheme : schemes_) {
    if (auto registered = registrar_(app, scheme); !registered) return registered;
  }
  return success();
}

void DeepLinkService::handle_cli_arguments(App& app, const std::vector<std::string>& args) {
  auto link = link_from_arguments(args, schemes_);
  if (!link) return;
  {
    std::lock_guard lock(mutex_);
    current_ = link;
  }
  app.emit(kOpenUrlEvent, Json::array({*link}));
}

void DeepLinkService::on_open_url(App& app, EventListener listener) { app.listen(kOpenUrlEvent, std::move(listener)); }

std::optional<std::string> DeepLinkService::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::optional<std::string> DeepLinkService::take_current() {
  std::lock_guard lock(mutex_);
  return std::exchange(current_, std::nullopt);
}

}  // namespace webshell
