#include "tray/activation.h"

namespace kcrm::tray {

void activate(platform::Shell& shell) {
  platform::Window* main = shell.window(kMainWindow);
  if (!main) return;
  (void)main->show();
  (void)main->unminimize();
  (void)main->set_focus();
}

platform::CloseDecision hide_instead_of_close(platform::Window& window) {
  (void)window.hide();
  return platform::CloseDecision::Keep;
}

}  // namespace kcrm::tray
