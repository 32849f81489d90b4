#pragma once

#include <glib-object.h>

namespace kcrm::platform {

// G_CALLBACK for function pointers and captureless lambdas (a macro cannot take lambda commas).
template <typename Function>
GCallback as_callback(Function* function) {
  return reinterpret_cast<GCallback>(function);
}

}  // namespace kcrm::platform
