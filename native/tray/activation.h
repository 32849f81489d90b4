#pragma once

#include "platform/shell.h"
#include "platform/tray.h"

namespace kcrm::tray {

// The label of the one window of the host.
inline constexpr std::string_view kMainWindow = "main";

// Shows, un-minimises and focuses the window `main`. A failing step is ignored and the next one
// still runs; without the window nothing happens. Never creates a window, never reloads.
void activate(platform::Shell& shell);

// Close request on `main`. With a tray host: hide it (ignoring a failure) and keep the window and its
// page alive. Without one nothing could bring the window back, so the application quits with code 0.
platform::CloseDecision close_main_window(platform::Shell& shell, platform::Window& window, platform::TrayHost host);

}  // namespace kcrm::tray
