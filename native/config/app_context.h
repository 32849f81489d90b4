#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "config/asset_table.h"
#include "config/identity.h"
#include "config/permissions.h"

namespace kcrm::config {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // the site origin followed by "/updates/crm/latest.json"
  std::string pubkey;                  // Base64 of the minisign public-key file (152 characters)
};

// Origins and trust the relay is built with; the page is handed the three origins.
struct NetworkSettings {
  std::string crm_api_origin;
  std::string web_crm_origin;
  std::string site_origin;
  std::string extra_ca_pem;  // empty: public roots only
};

enum class Automation { Disabled, Enabled };

// Everything the host knows about itself before its own code runs; nothing is read from disk.
struct AppContext {
  Identity identity;
  WindowConfig window;
  UpdaterSettings updater;
  NetworkSettings network;
  Automation automation;
  const Capability* capability;
  AssetTable assets;
};

Result<AppContext> build_app_context();

}  // namespace kcrm::config
