#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "store/db.h"

namespace crmapi::seed {

// The person's account `client_user_id` made the one a linked customer's record points to, his orders with
// intake acts APPROVED (after a DISPUTED revision) and PENDING, and an open order with saved intake data
// and no act yet. With `uploads_dir` every one of these orders has intake photos written there, and each
// act keeps its own copies of them with their checksums, as a sent act does.
void seed_demo_acts(store::Connection& db, const std::string& station_id, const std::string& client_user_id,
                    std::int64_t now, const std::optional<std::filesystem::path>& uploads_dir);

// A switched-off branch without posts, the mechanic's tariff and last month's statement with a
// partial payout.
void seed_demo_payroll_branches(store::Connection& db, const std::string& station_id, const std::string& owner_user_id,
                                std::int64_t now);

}  // namespace crmapi::seed
