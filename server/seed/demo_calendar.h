#pragma once

#include <cstdint>
#include <string>

#include "store/db.h"

namespace crmapi::seed {

// Missed incoming calls on the demo station's new leads, so the leads screen lists calls to return.
void seed_calendar_demo(store::Connection& db, const std::string& station_id, std::int64_t now_ms);

}  // namespace crmapi::seed
