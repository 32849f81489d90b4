#pragma once

#include "platform/shell.h"

namespace kcrm::tray {

// The label of the one window of the host.
inline constexpr std::string_view kMainWindow = "main";

// Shows, un-minimises and focuses the window `main`. A failing step is ignored and the next one
// still runs; without the window nothing happens. Never creates a window, never reloads.
void activate(platform::Shell& shell);

// Close request on `main`: hide it (ignoring a failure) and keep the window and its page alive.
platform::CloseDecision hide_instead_of_close(platform::Window& window);

}  // namespace kcrm::tray
