#pragma once

#include "app/command_router.h"
#include "platform/shell.h"
#include "platform/tray.h"

namespace kcrm::app {

// Test hooks for WebDriver runs of automation builds (never registered otherwise):
// "automation:close_window" (a real close request on `main`), "automation:window_state"
// ({visible}) and "automation:tray_item" ({id}: chooses a tray menu item through the real menu).
void add_automation_hooks(CommandRouter& router, platform::Shell& shell, platform::Tray& tray);

}  // namespace kcrm::app
