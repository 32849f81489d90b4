#pragma once

#include "platform/shell.h"

namespace kcrm::platform {

// Desktop toasts. show() never blocks the caller; delivery is best effort.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void show(Toast toast) = 0;
};

}  // namespace kcrm::platform
