// Owning handles for the GLib/GObject values the services keep, so that no
// early return skips an unref.
#pragma once

#include <glib-object.h>

#include <memory>

#include "gtk/gobject_ptr.hpp"

namespace shell::services {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
// Takes over a reference the caller owns ("transfer full").
template <typename T>
using GObj = std::unique_ptr<T, GObjectUnref>;

template <typename T>
GObj<T> retain(T* p) {
  if (p) g_object_ref(p);
  return GObj<T>(p);
}

// Owned text (g_free) and byte buffers, as the window side has them.
using gtk::GBytesPtr;
using gtk::GCharPtr;

struct GUriUnref {
  void operator()(GUri* u) const {
    if (u) g_uri_unref(u);
  }
};
using GUriHandle = std::unique_ptr<GUri, GUriUnref>;

// Collects a GError out-parameter: `GError* e = nullptr; f(&e); ... g_error_free(e);`
// is written as `ErrorSlot e; f(e.out()); if (e) ...`.
class ErrorSlot {
 public:
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message() const { return error_ ? error_->message : ""; }
  bool matches(GQuark domain, int code) const { return g_error_matches(error_, domain, code); }
  ~ErrorSlot() {
    if (error_) g_error_free(error_);
  }

 private:
  GError* error_ = nullptr;
};

}  // namespace shell::services
