#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/shell.h"

namespace kcrm::platform {

struct TrayMenuItem {
  std::string id;
  std::string text;
  // Shown next to the text only ("Ctrl+R"); registers no shortcut. Empty for none.
  std::string accelerator;
};

struct TraySetup {
  std::string id;
  std::string tooltip;
  std::vector<IconImage> icon;
  std::vector<TrayMenuItem> menu;
};

struct TrayHandlers {
  // Left click (on release) or double click on the icon.
  std::function<void()> on_activate;
  // A menu item was chosen; the id is the item's id.
  std::function<void(const std::string& id)> on_menu_item;
};

// Whether anything on the desktop shows the icon (an indicator host or a system tray).
enum class TrayHost { Present, Absent };

// The notification-area icon with its menu. Exists from create() until destruction.
class Tray {
 public:
  virtual ~Tray() = default;
  virtual Result<void> create(const TraySetup& setup, TrayHandlers handlers) = 0;
  // Chooses a menu item as if the user had clicked it (automation and tests).
  virtual Result<void> activate_menu_item(const std::string& id) = 0;
  // Asked at the moment it matters: hosts come and go while the program runs.
  virtual TrayHost host() const = 0;
};

}  // namespace kcrm::platform
