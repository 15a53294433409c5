// Owning handles for GLib and GObject values, so that every reference the layer takes is dropped
// on every path.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace qelto::platform::gtk {

// One strong reference to a GObject (or null).
template <typename object_type>
class gobject_ref {
 public:
  gobject_ref() = default;
  // Takes over a reference the caller already owns (a "transfer full" result).
  static gobject_ref adopt(object_type* object) { return gobject_ref(object); }
  // Takes a new reference of its own ("transfer none").
  static gobject_ref share(object_type* object) {
    if (object != nullptr) g_object_ref(object);
    return gobject_ref(object);
  }

  gobject_ref(gobject_ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  gobject_ref& operator=(gobject_ref&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  gobject_ref(const gobject_ref&) = delete;
  gobject_ref& operator=(const gobject_ref&) = delete;
  ~gobject_ref() { reset(); }

  [[nodiscard]] object_type* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (object_ != nullptr) g_object_unref(std::exchange(object_, nullptr));
  }

 private:
  explicit gobject_ref(object_type* object) : object_(object) {}
  object_type* object_ = nullptr;
};

struct g_free_deleter {
  void operator()(void* memory) const { g_free(memory); }
};
// A string GLib allocated and the caller must g_free.
using glib_string = std::unique_ptr<char, g_free_deleter>;

struct g_error_deleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using glib_error = std::unique_ptr<GError, g_error_deleter>;

struct g_bytes_deleter {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using glib_bytes = std::unique_ptr<GBytes, g_bytes_deleter>;

}  // namespace qelto::platform::gtk
