#pragma once

#include <cstdint>
#include <string>

#include "store/db.h"

namespace crmapi::seed {

// A small catalogue export (makes and models the demo customers drive, their parts with confirmed and
// unconfirmed fitments, verified and unverified cross numbers) imported into the index, and quoted
// supplier prices of a few articles for the station's price histories. Runs inside the seeding transaction.
void seed_demo_catalogue(store::Connection& db, const std::string& station_id, std::int64_t now_ms);

}  // namespace crmapi::seed
