/*
 * Builds the settings the update commands run with from the application context. The installer is
 * the platform's package installer. When automation is enabled, an absolute program path named by
 * an environment variable replaces it. The relaunch target is the running executable, read from
 * /proc/self/exe.
 */
#include "update/command_updater.h"

#include <cstdlib>
#include <system_error>

#include "platform/package_installer.h"
#include "update/platform_keys.h"

namespace kcrm::update {
namespace {

// Test runs of automation builds name a stand-in for the system's package installer here.
constexpr const char* kStandInInstallerVariable = "KCRM_UPDATE_INSTALLER";

InstallerStart installer_for(const config::AppContext& context) {
  auto system = platform::system_package_installer();
  InstallerStart start{.command = std::move(system.command), .file_name = std::move(system.file_name), .relaunch = {}};
  if (context.automation == config::Automation::Enabled) {
    // Only an absolute path is taken; an unset, empty or relative value keeps the system
    // installer's command.
    if (const char* stand_in = std::getenv(kStandInInstallerVariable); stand_in && *stand_in == '/') {
      start.command = {stand_in};
    }
  }
  // The installed program replaces this file; it is what starts again.
  std::error_code error;
  start.relaunch = std::filesystem::read_symlink("/proc/self/exe", error);
  // When the link cannot be read, relaunch stays empty and nothing is started after installing.
  if (error) start.relaunch.clear();
  return start;
}

}  // namespace

UpdaterSettings updater_settings_for(const config::AppContext& context, const net::Cancellation* cancellation) {
  UpdaterSettings settings;
  // Only the first endpoint is used; with none configured, endpoint keeps its default.
  if (!context.updater.endpoints.empty()) settings.endpoint = context.updater.endpoints.front();
  settings.public_key = context.updater.pubkey;
  settings.current_version = std::string(context.identity.version_text);
  settings.target_keys = this_build_target_keys();
  settings.extra_ca_pem = context.network.extra_ca_pem;
  settings.cancellation = cancellation;
  settings.installer = installer_for(context);
  return settings;
}

}  // namespace kcrm::update
