#pragma once

#include <string>
#include <string_view>

#include "store/db.h"

namespace crmapi::api {

// Sets a station's marketplace status (its partner account's); while the station is suspended, the
// status it returns to when restored. Runs inside the caller's transaction.
void set_marketplace_status(store::Connection& db, const std::string& station_id, std::string_view status);

}  // namespace crmapi::api
