// Opens addresses outside the program, only those the grant's opener scope
// admits (mailto:, tel:, http:, https:), and shows a file in its folder when
// the file lies inside the file scope.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "webshell/core/app.hpp"
#include "webshell/core/permissions.hpp"

namespace webshell {

class OpenerService final : public Service {
 public:
  // Addresses opened outside in any one second, at most; each starts a
  // program, so a page cannot start them by the hundred.
  static constexpr std::size_t kMaxOpensPerSecond = 3;

  // Hands an address to the desktop's default handler for its scheme.
  using Launcher = std::function<Result<void>(const std::string& uri)>;
  explicit OpenerService(Launcher launcher = nullptr);
  // The operations it offers and what its permissions allow, for the catalogue.
  static ServiceCatalogue catalogue();
  [[nodiscard]] std::string name() const override { return "opener"; }
  void invoke(App& app, const std::string& operation, const Invocation& call) override;

 private:
  void open_url(const App& app, const Invocation& call);
  Result<void> launch_in_turn(const std::string& uri);
  void reveal_item_in_dir(App& app, const Invocation& call);
  Launcher launcher_;
  std::mutex opening_;                                        // one address at a time
  std::deque<std::chrono::steady_clock::time_point> opened_;  // within the last second
};

}  // namespace webshell
