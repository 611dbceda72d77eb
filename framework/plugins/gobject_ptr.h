// Shared ownership of GObject handles, for values captured by tasks.
#pragma once

#include <glib-object.h>

#include <memory>

namespace kestrel::plugins {

template <class T>
std::shared_ptr<T> adopt_gobject(T* object) {
  return std::shared_ptr<T>(object, [](T* o) {
    if (o) g_object_unref(o);
  });
}

}  // namespace kestrel::plugins
