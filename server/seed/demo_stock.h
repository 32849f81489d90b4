#pragma once

#include <cstdint>
#include <string>

#include "store/db.h"

namespace crmapi::seed {

// The demo station's warehouse: items in every category (some low, out of stock or switched off),
// four months of movements that add up to each item's quantity, reservations on the open work orders
// (so an item's reserved quantity is their sum), the supplier directory and purchase orders awaiting
// delivery. Runs inside the seeding transaction, after the work orders exist.
void seed_demo_stock(store::Connection& db, const std::string& station_id, const std::string& branch_id,
                     std::int64_t now_ms);

// `count` more items of every category with ten movements each over four months, for load figures.
void seed_stock_volume(store::Connection& db, const std::string& station_id, const std::string& branch_id,
                       std::int64_t now_ms, int count);

}  // namespace crmapi::seed
