// The one owner type family for GLib allocations: each frees its handle with
// the function GLib pairs with it, so no code frees by hand.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <utility>

namespace webshell::glib {

// Holds one reference to a GObject.
template <class T>
class ObjectPtr {
 public:
  ObjectPtr() = default;
  // Takes over a reference the caller owns (a "transfer full" return value).
  static ObjectPtr adopt(T* object) {
    ObjectPtr ptr;
    ptr.object_ = object;
    return ptr;
  }
  // Adds a reference of its own.
  static ObjectPtr ref(T* object) {
    if (object != nullptr) g_object_ref(object);
    return adopt(object);
  }
  ObjectPtr(const ObjectPtr& other) : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  ObjectPtr(ObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ObjectPtr& operator=(ObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ObjectPtr() {
    if (object_ != nullptr) g_object_unref(object_);
  }
  [[nodiscard]] T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

struct FreeChars {
  void operator()(void* p) const { g_free(p); }
};
struct FreeError {
  void operator()(GError* e) const { g_error_free(e); }
};
struct FreeVariant {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct FreeStrv {
  void operator()(gchar** v) const { g_strfreev(v); }
};
struct FreeKeyFile {
  void operator()(GKeyFile* f) const { g_key_file_free(f); }
};
struct FreeNodeInfo {
  void operator()(GDBusNodeInfo* n) const { g_dbus_node_info_unref(n); }
};
struct FreeVariantIter {
  void operator()(GVariantIter* i) const { g_variant_iter_free(i); }
};

using CharPtr = std::unique_ptr<char, FreeChars>;
using ErrorPtr = std::unique_ptr<GError, FreeError>;
using VariantPtr = std::unique_ptr<GVariant, FreeVariant>;
using StrvPtr = std::unique_ptr<gchar*, FreeStrv>;
using KeyFilePtr = std::unique_ptr<GKeyFile, FreeKeyFile>;
using VariantIterPtr = std::unique_ptr<GVariantIter, FreeVariantIter>;
using NodeInfoPtr = std::unique_ptr<GDBusNodeInfo, FreeNodeInfo>;

// Collects a GError from a call that reports one through `GError**`:
//   glib::ErrorOut error; call(..., error.out()); if (error) use(error.message());
class ErrorOut {
 public:
  GError** out() { return &raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  [[nodiscard]] const char* message(const char* fallback = "unknown error") const {
    return raw_ != nullptr && raw_->message != nullptr ? raw_->message : fallback;
  }
  [[nodiscard]] int code() const { return raw_ != nullptr ? raw_->code : 0; }
  [[nodiscard]] bool matches(GQuark domain, int code) const { return g_error_matches(raw_, domain, code) != 0; }
  ~ErrorOut() {
    if (raw_ != nullptr) g_error_free(raw_);
  }
  ErrorOut() = default;
  ErrorOut(const ErrorOut&) = delete;
  ErrorOut& operator=(const ErrorOut&) = delete;

 private:
  GError* raw_ = nullptr;
};

}  // namespace webshell::glib
