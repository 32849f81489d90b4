#include "tray/activation.h"

namespace kcrm::tray {

void activate(platform::Shell& shell) {
  platform::Window* main = shell.window(kMainWindow);
  if (!main) return;
  (void)main->show();
  (void)main->unminimize();
  (void)main->set_focus();
}

platform::CloseDecision close_main_window(platform::Shell& shell, platform::Window& window, platform::TrayHost host) {
  if (host == platform::TrayHost::Present) {
    (void)window.hide();
  } else {
    shell.quit(0);  // hides the window at once; the shell closes it when the loop ends
  }
  return platform::CloseDecision::Keep;
}

}  // namespace kcrm::tray
