#pragma once

#include <cstdint>
#include <string>

#include "store/db.h"

namespace crmapi::seed {

// Completes the demo station's customers and vehicles: specifications and warranties, two vehicles linked
// to customers' marketplace accounts (one with an open unlink request), and old appointments without a
// customer record. Runs inside the seed's transaction, after the customers and bookings.
void seed_demo_customers(store::Connection& db, const std::string& station_id, std::int64_t now_ms);

// `count` generated customers with one or two vehicles each (unique phones and plates), for a station
// with a long history.
void seed_more_customers(store::Connection& db, const std::string& station_id, int count, std::int64_t now_ms);

}  // namespace crmapi::seed
