#include "update/command_updater.h"

#include "update/platform_keys.h"

namespace kcrm::update {

UpdaterSettings updater_settings_for(const config::AppContext& context, const net::Cancellation* cancellation) {
  UpdaterSettings settings;
  if (!context.updater.endpoints.empty()) settings.endpoint = context.updater.endpoints.front();
  settings.public_key = context.updater.pubkey;
  settings.current_version = std::string(context.identity.version_text);
  settings.target_keys = this_build_target_keys();
  settings.extra_ca_pem = context.network.extra_ca_pem;
  settings.cancellation = cancellation;
  return settings;
}

}  // namespace kcrm::update
