#pragma once

#include <memory>
#include <string>

#include "platform/tray.h"

namespace kcrm::platform {

// The tray icon as a StatusNotifierItem of our own over D-Bus ("org.kde.StatusNotifierItem-<pid>-1"
// at /StatusNotifierItem, the menu exported as com.canonical.dbusmenu at /MenuBar): a click on the
// icon arrives as the item's Activate. Registers with org.kde.StatusNotifierWatcher whenever one
// runs; while none does, a GtkStatusIcon in the X system tray stands in. The icon is also written to
// `icon_dir` ("<id>-icon.png") for hosts and toasts that only take icon files.
std::unique_ptr<Tray> make_status_notifier_tray(std::string icon_dir);

}  // namespace kcrm::platform
