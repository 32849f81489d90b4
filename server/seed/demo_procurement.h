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

}  // namespace crmapi::seed
