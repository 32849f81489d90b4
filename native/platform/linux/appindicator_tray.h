#pragma once

#include <memory>
#include <string>

#include "platform/tray.h"

namespace kcrm::platform {

// Ayatana AppIndicator (StatusNotifierItem; its menu is exported over D-Bus as com.canonical.dbusmenu).
// The indicator only takes icon files, so the embedded icon is written to `icon_dir` first.
std::unique_ptr<Tray> make_appindicator_tray(std::string icon_dir);

}  // namespace kcrm::platform
