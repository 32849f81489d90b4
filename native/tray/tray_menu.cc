/*
 * Builds the tray icon setup with its three menu items and sends tray events to the main window
 * through the shell. A click or "show" activates the window, "refresh" activates it and then runs
 * the refresh script in it, and "quit" asks the shell to end with code 0.
 */
#include "tray/tray_menu.h"

#include "tray/activation.h"

namespace kcrm::tray {

Result<platform::TraySetup> tray_setup(std::string_view tooltip, std::span<const platform::IconImage> icon) {
  if (icon.empty()) return fail("App icon missing");
  platform::TraySetup setup;
  setup.id = std::string(kTrayId);
  setup.tooltip = std::string(tooltip);
  setup.icon.assign(icon.begin(), icon.end());
  setup.menu = {
      {std::string(kItemShow), "Открыть CRM", ""},
      {std::string(kItemRefresh), "Обновить данные", "Ctrl+R"},
      {std::string(kItemQuit), "Выйти из приложения", ""},
  };
  return setup;
}

void TrayActions::on_icon_activate() { activate(shell_); }

void TrayActions::on_menu_item(std::string_view id) {
  if (id == kItemShow) {
    activate(shell_);
  } else if (id == kItemRefresh) {
    activate(shell_);
    // The window is looked up again, and the script is sent even when activation steps failed.
    // Without a window no script is sent.
    if (platform::Window* main = shell_.window(kMainWindow)) {
      (void)main->evaluate_script(std::string(kRefreshSignalScript));
    }
  } else if (id == kItemQuit) {
    shell_.quit(0);
  }
}

// Both handlers capture this, so the TrayActions must outlive them.
platform::TrayHandlers TrayActions::handlers() {
  return {
      .on_activate = [this] { on_icon_activate(); },
      .on_menu_item = [this](const std::string& id) { on_menu_item(id); },
  };
}

}  // namespace kcrm::tray
