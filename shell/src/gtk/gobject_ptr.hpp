// The owning handles for GLib/GObject values, used by the whole GTK side and
// the web-process extension, so that no early return can skip an unref or a
// free. The C library's handles (fd, directory, malloc'd text) come with it.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

#include "shell/handles.hpp"

namespace shell {

// A strong reference to a GObject. `adopt` takes over a reference the caller
// already owns (a "transfer full" result); `retain` adds one.
template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  static GObjectPtr adopt(T* p) { return GObjectPtr(p); }
  static GObjectPtr retain(T* p) {
    if (p) g_object_ref(p);
    return GObjectPtr(p);
  }
  GObjectPtr(const GObjectPtr& o) : p_(o.p_) {
    if (p_) g_object_ref(p_);
  }
  GObjectPtr(GObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GObjectPtr() {
    if (p_) g_object_unref(p_);
  }
  T* get() const { return p_; }
  // Takes over `p`, a reference the caller owns.
  void reset(T* p = nullptr) { *this = GObjectPtr(p); }
  T* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit GObjectPtr(T* p) : p_(p) {}
  T* p_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

// Collects a GError out-parameter: `ErrorSlot e; f(e.out()); if (e) ...`.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() {
    if (error_) g_error_free(error_);
  }
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message() const { return error_ ? error_->message : ""; }
  bool matches(GQuark domain, int code) const { return g_error_matches(error_, domain, code); }

 private:
  GError* error_ = nullptr;
};

// A reference to a value that is not a GObject (GVariant, GBytes, a boxed
// WebKit type), dropped with `Unref`.
template <typename T, void (*Unref)(T*)>
struct UnrefDeleter {
  void operator()(T* p) const { Unref(p); }
};
template <typename T, void (*Unref)(T*)>
using RefPtr = std::unique_ptr<T, UnrefDeleter<T, Unref>>;

using GVariantPtr = RefPtr<GVariant, g_variant_unref>;
using GBytesPtr = RefPtr<GBytes, g_bytes_unref>;
using GUriPtr = RefPtr<GUri, g_uri_unref>;

}  // namespace shell
