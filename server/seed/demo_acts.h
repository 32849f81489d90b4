#pragma once

#include <cstdint>
#include <string>

#include "store/db.h"

namespace crmapi::seed {

// A person's account (+79991000006) made the one a linked customer's record points to, his orders with intake
// acts APPROVED (after a DISPUTED revision) and PENDING, and an open order with saved intake data and
// no act yet, ready to send once a photo is added.
void seed_demo_acts(store::Connection& db, const std::string& station_id, std::int64_t now);

// A switched-off branch without posts, the mechanic's tariff and last month's statement with a
// partial payout.
void seed_demo_payroll_branches(store::Connection& db, const std::string& station_id, const std::string& owner_user_id,
                                std::int64_t now);

}  // namespace crmapi::seed
