#pragma once

#include "app/command_dispatcher.h"
#include "update/updater.h"

namespace kcrm::update {

// check_desktop_update and install_desktop_update for the command dispatcher. Both are blocking
// and belong on a runtime worker. Each call builds the updater from the settings afresh.
class UpdateCommands {
 public:
  explicit UpdateCommands(UpdaterSettings settings) : settings_(std::move(settings)) {}

  // The DesktopUpdateInfo object, or "Updater unavailable" / "Cannot check updates".
  app::CommandResult check_desktop_update() const;

  // false, or (after starting the installer) host.exit_process(0) and true if that returns;
  // failures "Updater unavailable" / "Cannot check updates" / "Installation failed".
  app::CommandResult install_desktop_update(app::HostControl& host) const;

 private:
  UpdaterSettings settings_;
};

}  // namespace kcrm::update
