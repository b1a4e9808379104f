// Links of the application's own schemes: registered with the desktop at
// start, taken from the command line of the first launch, and raised as an
// event when a later launch carries one.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "webshell/core/operations.hpp"

namespace webshell {

inline constexpr const char* kOpenUrlEvent = "deep-link://new-url";

// The link a command line carries: exactly one argument after the program
// path that parses as an absolute URL of one of `schemes`.
std::optional<std::string> link_from_arguments(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes);

// The single argument that names one of `schemes` but is no valid URL (a bare
// "%", a space): a link the user meant to open and that is refused.
std::optional<std::string> refused_link_from_arguments(const std::vector<std::string>& args,
                                                       const std::vector<std::string>& schemes);

class DeepLinkService final : public TableService<DeepLinkService> {
 public:
  static constexpr std::string_view kName = "deep-link";
  static std::span<const Operation<DeepLinkService>> operations();

  using Registrar = std::function<Result<void>(const App&, const std::string& scheme)>;

  explicit DeepLinkService(std::vector<std::string> args, Registrar registrar = nullptr);

  Result<void> initialise(App& app) override;

  // Registers every desktop scheme of the manifest, in order; the first
  // failure is returned.
  Result<void> register_all(const App& app);
  // A later launch's arguments: records the link and raises the event.
  void handle_cli_arguments(App& app, const std::vector<std::string>& args);
  // `listener` gets each event payload (a JSON array of URLs).
  void on_open_url(App& app, EventListener listener);

  // The link of the first launch or of the latest hand-over not yet taken.
  [[nodiscard]] std::optional<std::string> current() const;
  // As `current`, and forgets it: each link goes to one page only.
  std::optional<std::string> take_current();
  [[nodiscard]] const std::vector<std::string>& schemes() const { return schemes_; }

 private:
  std::vector<std::string> start_args_;
  Registrar registrar_;
  std::vector<std::string> schemes_;
  mutable std::mutex mutex_;
  std::optional<std::string> current_;
};

}  // namespace webshell
