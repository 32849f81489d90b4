#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/shell.h"
#include "platform/tray.h"

namespace kcrm::tray {

inline constexpr std::string_view kTrayId = "kalderovin-tray";
inline constexpr std::string_view kItemShow = "show";
inline constexpr std::string_view kItemRefresh = "refresh";
inline constexpr std::string_view kItemQuit = "quit";

// Raises the page's refresh event in the window `main`.
inline constexpr std::string_view kRefreshSignalScript = "window.dispatchEvent(new CustomEvent('crm:refresh'))";

// The tray icon with its three menu items; fails with "App icon missing" without an icon.
Result<platform::TraySetup> tray_setup(std::string_view tooltip, std::span<const platform::IconImage> icon);

// Reacts to the tray: activation on a click, and the menu items show / refresh / quit.
class TrayActions {
 public:
  explicit TrayActions(platform::Shell& shell) : shell_(shell) {}

  void on_icon_activate();
  // Unknown ids are ignored.
  void on_menu_item(std::string_view id);

  platform::TrayHandlers handlers();

 private:
  platform::Shell& shell_;
};

}  // namespace kcrm::tray
