#pragma once

#include <cstdint>
#include <string>

#include "store/db.h"

namespace crmapi::seed {

// What marketplace administrators work with: three more stations (two applying for a contract, one
// with an approved application and its own commission rate), accruals on a finished repair, a payment
// from the demo station, the site's footer pages, articles and home page reviews, and work keywords
// for the popular services. Runs inside the caller's transaction.
void seed_admin_demo(store::Connection& db, const std::string& demo_station_id, std::int64_t now_ms);

}  // namespace crmapi::seed
