#pragma once

#include <cstdint>
#include <string>

#include "store/db.h"

namespace crmapi::seed {

// Completes the demo station's work orders: numbered journal entries and the balance they add up to,
// intake data, a photo-free marketplace order with extra works (one approved and on the order, one
// awaiting the client). Runs inside the seeding transaction, after the base orders exist.
void seed_demo_orders(store::Connection& db, const std::string& station_id, std::int64_t now_ms);

}  // namespace crmapi::seed
