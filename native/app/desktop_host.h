#pragma once

#include <string>
#include <vector>

#include "app/command_dispatcher.h"
#include "platform/shell.h"
#include "platform/single_instance.h"
#include "platform/tray.h"

namespace kcrm::app {

// The shell-side actions of the own commands: restarting and ending the process.
class DesktopHost final : public HostControl {
 public:
  DesktopHost(platform::Shell& shell, platform::SingleInstance& instance, std::vector<std::string> args)
      : shell_(shell), instance_(instance), args_(std::move(args)) {}

  void set_tray(platform::Tray* tray) { tray_ = tray; }

  // Hides the window, drops the single-instance lock, starts this executable again and ends the
  // event loop (the tray icon goes with it).
  void restart() override;
  void exit_process(int code) override;

 private:
  platform::Shell& shell_;
  platform::SingleInstance& instance_;
  std::vector<std::string> args_;
  platform::Tray* tray_ = nullptr;
};

}  // namespace kcrm::app
