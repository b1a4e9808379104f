// Opens addresses outside the program, only those the grant's opener scope
// admits (mailto:, tel:, http:, https:), and shows a file in its folder when
// the file lies inside the file scope.
#pragma once

#include <functional>
#include <string>

#include "webshell/core/app.hpp"
#include "webshell/core/permissions.hpp"

namespace webshell {

class OpenerService final : public Service {
 public:
  // Hands an address to the desktop's default handler for its scheme.
  using Launcher = std::function<Result<void>(const std::string& uri)>;
  explicit OpenerService(Launcher launcher = nullptr);
  // The operations it offers and what its permissions allow, for the catalogue.
  static ServiceCatalogue catalogue();
  [[nodiscard]] std::string name() const override { return "opener"; }
  void invoke(App& app, const std::string& operation, const Invocation& call) override;

 private:
  void open_url(const App& app, const Invocation& call);
  void reveal_item_in_dir(App& app, const Invocation& call);
  Launcher launcher_;
};

}  // namespace webshell
