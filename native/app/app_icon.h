#pragma once

#include <span>

#include "platform/shell.h"

namespace kcrm::app {

// The application icon (16, 24, 32, 48, 64, 128 and 256 pixels), drawn at build time.
std::span<const platform::IconImage> app_icon();

}  // namespace kcrm::app
