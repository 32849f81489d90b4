#pragma once

#include "config/asset_table.h"

namespace kcrm::config {

// The web UI packed at build time (generated source).
const AssetTableData& embedded_ui_assets();

}  // namespace kcrm::config
