#pragma once

#include <cstdint>
#include <string>

#include "store/db.h"

namespace crmapi::seed {

// The demo's procurement ledger over its warehouse (run after seed_demo_stock): purchase orders received
// in full, in part and cancelled for their rest, an item whose latest delivery came at another price (a
// row of the dashboard's price changes), returns to suppliers with documents awaiting, partly and fully
// refunded (one from a bank statement row), and stock counts with a shortage and a surplus. Every step
// goes through the ledger's own operations, dated in the past.
void seed_demo_procurement(store::Connection& db, const std::string& station_id, const std::string& owner_user_id,
                           std::int64_t now);

// `orders` more purchase orders of four lines each over the last four months, each line received as a
// batch of its own through the ledger (so 4 × `orders` batches), with every fifth order still awaiting a
// unit of its last line: a busy station's procurement history for load figures. Spreads over the station's items;
// the station's owner receives them.
void seed_procurement_volume(store::Connection& db, const std::string& station_id, std::int64_t now, int orders);

}  // namespace crmapi::seed
