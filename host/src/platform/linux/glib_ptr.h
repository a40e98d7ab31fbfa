// Owning pointers for GLib, GObject and WebKit values, so that every early
// return releases what a function took. Each holds one reference it owns:
// wrap only a "transfer full" result (or one taken with *_ref), never a
// borrowed pointer and never a floating widget that a container will sink.
#pragma once

#include <glib-object.h>

#include <memory>

namespace sarivo {

template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* p) const {
    Release(p);
  }
};

template <typename T, auto Release>
using Owned = std::unique_ptr<T, ReleaseWith<Release>>;

template <typename T>
using GObjectPtr = Owned<T, g_object_unref>;
using GCharPtr = Owned<gchar, g_free>;
using GErrorPtr = Owned<GError, g_error_free>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;

// A new reference to an object the caller only borrows.
template <typename T>
GObjectPtr<T> take_ref(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

// Hands a function's GError** out-argument to an owning pointer: the error,
// if one is set, reaches the pointer only when the call's full expression
// ends, so read it in a later statement (an if's body is one), never beside
// the call (`!f(out(e)) && e` sees no error yet).
//   GErrorPtr error;
//   if (!g_file_get_contents(path, &text, nullptr, out(error))) use(error->message);
class GErrorOut {
 public:
  explicit GErrorOut(GErrorPtr& owner) : owner_(owner) {}
  ~GErrorOut() {
    if (raw_ != nullptr) owner_.reset(raw_);
  }
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  operator GError**() { return &raw_; }

 private:
  GErrorPtr& owner_;
  GError* raw_ = nullptr;
};

inline GErrorOut out(GErrorPtr& owner) { return GErrorOut(owner); }

}  // namespace sarivo
