// Managed state: one value per type, reachable by its type for the whole run.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <typeindex>

namespace webshell {

class StateRegistry {
 public:
  // Returns false (and keeps the old value) when the type is managed already.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    return states_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  template <class T>
  [[nodiscard]] std::shared_ptr<T> get() const {
    auto found = states_.find(std::type_index(typeid(T)));
    if (found == states_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(found->second);
  }

 private:
  std::map<std::type_index, std::any> states_;
};

}  // namespace webshell
