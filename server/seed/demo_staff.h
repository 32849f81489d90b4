#pragma once

#include <cstdint>
#include <string>

#include "store/db.h"

namespace crmapi::seed {

// The staff workspace of the demo station: an arrived car for the mechanic's master today, personal
// shifts (one with a lunch break) and a day off.
void seed_staff_demo(store::Connection& db, const std::string& station_id, std::int64_t now_ms);

// Service plans and masters' recommendations of the first demo vehicles: overdue, due-soon, termless
// and switched-off items, recommendations of every priority and state.
void seed_vehicle_plan_demo(store::Connection& db, const std::string& station_id, std::int64_t now_ms);

}  // namespace crmapi::seed
