#pragma once

#include <memory>

#include "app/command_dispatcher.h"
#include "app/updater.h"
#include "config/app_context.h"
#include "update/update_commands.h"

namespace kcrm::update {

// Serves the dispatcher's update commands with the signed-update engine of this module.
class CommandUpdater final : public app::Updater {
 public:
  CommandUpdater(UpdaterSettings settings, app::HostControl& host)
      : commands_(std::move(settings)), host_(host) {}

  Result<nlohmann::ordered_json> check() override { return commands_.check_desktop_update(); }
  Result<nlohmann::ordered_json> install() override { return commands_.install_desktop_update(host_); }

 private:
  UpdateCommands commands_;
  app::HostControl& host_;
};

// The updater settings of this build: manifest endpoint, public key, running version, this
// platform's manifest keys and the extra CA of the dev profile; downloads end with `cancellation`.
UpdaterSettings updater_settings_for(const config::AppContext& context, const net::Cancellation* cancellation);

}  // namespace kcrm::update
