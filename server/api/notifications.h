#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/db.h"

namespace crmapi::api {

// Adds a notification for every person of the station (owner and invited staff), each with a read
// mark of their own. `href` is an in-app route such as "/leads?leadId=…", or nothing. Runs on the
// caller's connection, so it lands in the caller's transaction. Returns the notification id.
std::string notify_station(store::Connection& db, const std::string& station_id, std::string_view kind,
                           std::string_view title, std::string_view text, std::optional<std::string> href);

}  // namespace crmapi::api
