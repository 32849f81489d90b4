#pragma once

#include <cstdint>
#include <string>

#include "store/db.h"

namespace crmapi::seed {

// The demo station as a marketplace partner: an active account with its legal details and profile,
// client requests in every status (its offers on some, won repairs, one finished with its commission
// accrual), reviews (one answered), promotions (one paused) and a hand-over to STOCRM that failed
// (the connection was removed since).
void seed_partner_demo(store::Connection& db, const std::string& station_id, std::int64_t now_ms);

}  // namespace crmapi::seed
