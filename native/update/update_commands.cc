/*
 * Runs the two update commands by building a fresh Updater from the stored settings on each call,
 * passing failures through as their text and turning answers into JSON.
 */
#include "update/update_commands.h"

namespace kcrm::update {

app::CommandResult UpdateCommands::check_desktop_update() const {
  auto updater = Updater::create(settings_);
  if (!updater) return fail(updater.error());
  auto info = updater->check();
  if (!info) return fail(info.error());
  return to_json(*info);
}

app::CommandResult UpdateCommands::install_desktop_update(app::HostControl& host) const {
  auto updater = Updater::create(settings_);
  if (!updater) return fail(updater.error());
  // Once the installer has started, the host's exit_process is asked to end the process.
  auto installed = updater->install([&host](int code) { host.exit_process(code); });
  if (!installed) return fail(installed.error());
  return nlohmann::ordered_json(*installed);
}

}  // namespace kcrm::update
