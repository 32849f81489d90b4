#pragma once

#include <cstdint>
#include <string>

#include "store/db.h"

namespace crmapi::seed {

// Notifications of the demo station: its newest new leads and its ready work orders, spread over the
// last hours before `now_ms`; the oldest one is already read by the owner.
void seed_notifications(store::Connection& db, const std::string& station_id, const std::string& owner_phone,
                        std::int64_t now_ms);

}  // namespace crmapi::seed
