#pragma once

#include <glib-object.h>

#include <memory>

namespace kcrm::platform {

template <typename T>
struct GObjectUnref {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};

// Owns one reference of a GObject.
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref<T>>;

}  // namespace kcrm::platform
