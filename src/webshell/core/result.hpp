// Errors as values at the layer's boundaries: a Result holds either a value or
// an Error with a plain text, which is what the page receives on rejection.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace webshell {

// Message text goes to the page as it stands, so it has to be readable there.
struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

// Either index 0 with the value or index 1 with the Error; callers test ok() before reading either
// side.
template <class T>
class [[nodiscard]] Result {
 public:
  // The index picks the alternative by position, so no overload resolution between T and Error
  // takes place.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // std::get throws std::bad_variant_access when an Error is held.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  // On a temporary Result the value is moved out, so move-only types work.
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  [[nodiscard]] const Error& error() const { return std::get<1>(state_); }
  [[nodiscard]] const std::string& message() const { return error().message; }

 private:
  std::variant<T, Error> state_;
};

// A variant cannot hold void, so a flag marks failure here; an Error with empty text still counts
// as failed, and error() on success gives an empty Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const Error& error() const { return error_; }
  [[nodiscard]] const std::string& message() const { return error_.message; }

 private:
  Error error_;
  bool failed_ = false;
};

inline Result<void> success() { return {}; }

}  // namespace webshell
