#pragma once

#include <string>
#include <vector>

#include "app/command_dispatcher.h"
#include "platform/shell.h"
#include "platform/tray.h"

namespace kcrm::app {

// The shell-side actions of the own commands: restarting and ending the process.
class DesktopHost final : public HostControl {
 public:
  DesktopHost(platform::Shell& shell, std::vector<std::string> args) : shell_(shell), args_(std::move(args)) {}

  void set_tray(platform::Tray* tray) { tray_ = tray; }

  // Hides the window and ends the event loop; the new instance starts once this one has closed
  // its window and dropped the single-instance lock (start_again()).
  void restart() override;
  void exit_process(int code) override;

  bool restart_requested() const { return restart_requested_; }
  // Starts this executable again with the same arguments.
  void start_again() const;

 private:
  platform::Shell& shell_;
  std::vector<std::string> args_;
  platform::Tray* tray_ = nullptr;
  bool restart_requested_ = false;
};

}  // namespace kcrm::app
