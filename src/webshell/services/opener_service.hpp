// Opens addresses outside the program, only those the grant's opener scope
// admits (mailto:, tel:, http:, https:), and shows a file in its folder when
// the file lies inside the file scope.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "webshell/core/operations.hpp"

namespace webshell {

class OpenerService final : public TableService<OpenerService> {
 public:
  static constexpr std::string_view kName = "opener";
  static std::span<const Operation<OpenerService>> operations();

  // Addresses opened outside in any one second, at most; each starts a
  // program, so a page cannot start them by the hundred.
  static constexpr std::size_t kMaxOpensPerSecond = 3;

  // Hands an address to the desktop's default handler for its scheme.
  using Launcher = std::function<Result<void>(const std::string& uri)>;
  explicit OpenerService(Launcher launcher = nullptr);

 private:
  void open_url(App& app, const Invocation& call);
  Result<void> launch_in_turn(const std::string& uri);
  void reveal_item_in_dir(App& app, const Invocation& call);
  Launcher launcher_;
  std::mutex opening_;                                        // one address at a time
  std::deque<std::chrono::steady_clock::time_point> opened_;  // within the last second
};

}  // namespace webshell
