// A service's operations as one table: each row names an operation, the
// function that answers it (none where this platform does not offer it) and
// whether "<service>:default" grants it. Both the dispatch of a call and the
// service's entry in the permission catalogue come from the table, so an
// operation is added, or moved into or out of the default set, in one place.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "webshell/core/app.hpp"
#include "webshell/core/permissions.hpp"

namespace webshell {

enum class InDefaultSet : bool { No, Yes };

template <class Self>
struct Operation {
  using Handler = void (*)(Self& service, App& app, const std::string& operation, const Invocation& call);
  std::string_view name;
  Handler handler;  // nullptr: in the catalogue, but not available on this platform
  InDefaultSet in_default_set;
  std::string_view named_set = {};  // a set beyond the default that grants it ("allow-read"), if any
};

template <class>
struct ServiceOfMember;
template <class Self>
struct ServiceOfMember<void (Self::*)(App&, const Invocation&)> {
  using type = Self;
};

// A handler that is a member function of the service: `&by_member<&Self::open>`.
template <auto Member>
void by_member(typename ServiceOfMember<decltype(Member)>::type& service, App& app, const std::string& operation,
               const Invocation& call) {
  (void)operation;
  (service.*Member)(app, call);
}

// The row of `operations` named `name`, or nullptr.
template <class Row>
const Row* operation_named(std::span<const Row> operations, std::string_view name) {
  for (const auto& row : operations) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The catalogue entry of a service named `service` offering `operations`:
// rows of any kind that have a name, a default-set flag and a named set.
template <class Rows>
ServiceCatalogue catalogue_of_rows(std::string_view service, const Rows& operations) {
  ServiceCatalogue entry;
  entry.service = std::string(service);
  for (const auto& row : operations) {
    entry.operations.emplace_back(row.name);
    if (row.in_default_set == InDefaultSet::Yes) entry.default_set.emplace_back(row.name);
    if (!row.named_set.empty()) entry.sets[std::string(row.named_set)].emplace_back(row.name);
  }
  return entry;
}

template <class Self>
ServiceCatalogue catalogue_of(std::string_view service, std::span<const Operation<Self>> operations) {
  return catalogue_of_rows(service, operations);
}

// A service whose name and operations are its class's `kName` and
// `operations()`; the grant has been checked before `invoke` is reached.
template <class Self>
class TableService : public Service {
 public:
  [[nodiscard]] std::string name() const final { return std::string(Self::kName); }
  void invoke(App& app, const std::string& operation, const Invocation& call) override {
    const auto* row = operation_named(Self::operations(), operation);
    if (row != nullptr && row->handler != nullptr) return row->handler(static_cast<Self&>(*this), app, operation, call);
    Service::invoke(app, operation, call);
  }
  // The operations it offers and what its permissions allow, for the catalogue.
  static ServiceCatalogue catalogue() { return catalogue_of<Self>(Self::kName, Self::operations()); }
};

}  // namespace webshell
