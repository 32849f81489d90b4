#pragma once

#include <memory>

#include "platform/shell.h"

namespace kcrm::platform {

// The GTK 3 + WebKitGTK 4.1 shell. Every method except post() runs on the thread that called
// start() (the main thread).
std::unique_ptr<Shell> make_gtk_shell(ShellSetup setup);

}  // namespace kcrm::platform
