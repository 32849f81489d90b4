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

// The notification-area icon with its menu. Exists from create() until destruction.
class Tray {
 public:
  virtual ~Tray() = default;
  virtual Result<void> create(const TraySetup& setup, TrayHandlers handlers) = 0;
  // Chooses a menu item as if the user had clicked it (automation and tests).
  virtual Result<void> activate_menu_item(const std::string& id) = 0;
};

}  // namespace kcrm::platform
