#pragma once

#include "app/command_router.h"
#include "app/start_marks.h"
#include "platform/shell.h"
#include "platform/tray.h"

namespace kcrm::app {

// Test hooks for WebDriver runs of automation builds (never registered otherwise):
// "automation:close_window" (a real close request on `main`), "automation:window_state"
// ({visible}), "automation:tray_item" ({id}: chooses a tray menu item through the real menu) and
// "automation:start_marks" (the start moments of this run, for the start-up figures).
void add_automation_hooks(CommandRouter& router, platform::Shell& shell, platform::Tray& tray,
                          const StartMarks& marks);

}  // namespace kcrm::app
