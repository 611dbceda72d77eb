// Owning pointer for GObject instances (one reference). For shared
// ownership, e.g. a handle captured by tasks, move it into a std::shared_ptr:
// the unref travels along as its deleter.
#pragma once

#include <glib-object.h>

#include <memory>

namespace kestrel {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a reference that the caller already owns (transfer full).
template <class T>
GObjectPtr<T> adopt(T* p) {
  return GObjectPtr<T>(p);
}

// Adds a reference of its own (transfer none).
template <class T>
GObjectPtr<T> retain(T* p) {
  return GObjectPtr<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
}

}  // namespace kestrel
