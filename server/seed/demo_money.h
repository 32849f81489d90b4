#pragma once

#include <cstdint>
#include <string>

#include "store/db.h"

namespace crmapi::seed {

// Three months of money for the finance, reports and dashboard screens: a second branch with its own
// bay and master, a closed order a day with payments (some partial, some refunded, some part lines
// without a known cost), confirmed expenses in every enterable category, and leads from every source.
// Work order numbers are then reassigned in order of creation. Runs inside the seeding transaction,
// after the base orders exist and before anything quotes an order number.
void seed_demo_money(store::Connection& db, const std::string& station_id, const std::string& owner_user_id,
                     std::int64_t now_ms);

}  // namespace crmapi::seed
