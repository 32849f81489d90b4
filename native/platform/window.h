#pragma once

#include <string>

#include "base/result.h"

namespace kcrm::platform {

// One top-level window of the shell as the rest of the host sees it. Every operation may fail
// (the window is gone, the toolkit refused); callers decide whether a failure matters.
class Window {
 public:
  virtual ~Window() = default;

  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> set_focus() = 0;
  // Asks the window to close exactly as the title-bar button does (the close handler decides).
  virtual Result<void> request_close() = 0;
  virtual bool is_visible() const = 0;
  // Runs a script in the window's page without waiting for its result.
  virtual Result<void> evaluate_script(const std::string& script) = 0;
};

}  // namespace kcrm::platform
