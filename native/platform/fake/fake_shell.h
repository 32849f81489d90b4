/*
 * A Shell for tests that keeps the handlers it is given in public fields so a test can call them.
 * It holds at most one window, found under the label "main" until close_window empties it. quit
 * records the code that run later returns and hides the window; post runs its task at once on the
 * caller's thread.
 */
#pragma once

#include <optional>

#include "platform/fake/fake_window.h"
#include "platform/shell.h"

namespace kcrm::platform {

// A shell without a toolkit: one optional window labelled "main", posted tasks run at once.
class FakeShell final : public Shell {
 public:
  std::optional<FakeWindow> main_window{std::in_place};
  std::optional<int> quit_code;
  InvokeHandler invoke;
  CloseHandler close;
  ToastHandler toast;

  void set_invoke_handler(InvokeHandler handler) override { invoke = std::move(handler); }
  void set_close_handler(CloseHandler handler) override { close = std::move(handler); }
  void set_toast_handler(ToastHandler handler) override { toast = std::move(handler); }
  Result<void> start() override { return {}; }
  Window* window(std::string_view label) override {
    return label == "main" && main_window ? &*main_window : nullptr;
  }
  // run does not block: it returns the code from an earlier quit, or 0.
  int run() override { return quit_code.value_or(0); }
  void quit(int exit_code) override {
    quit_code = exit_code;
    // A failed hide is ignored because quit cannot report it.
    if (main_window) (void)main_window->hide();
  }
  void close_window() override { main_window.reset(); }
  void post(std::function<void()> task) override { task(); }
};

}  // namespace kcrm::platform
