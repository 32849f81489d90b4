#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/db.h"

namespace crmapi::api {

// Commission rates are kept in hundredths of a per cent: 12.34 % is 1234.
using RateBp = std::int64_t;

inline constexpr RateBp kMaxRateBp = 10'000;

// The rate a station is charged now: its own where set, else the global one. Accruals, the partner
// cabinet and the administrators' statement all read it here.
RateBp commission_in_force(store::Connection& db, const std::string& station_id);

// The station's own rate, or nothing when it inherits the global one.
std::optional<RateBp> station_commission(store::Connection& db, const std::string& station_id);

RateBp global_commission(store::Connection& db);

// The commission on a work amount at a rate, rounded half up to whole roubles.
std::int64_t commission_fee(std::int64_t base_rub, RateBp rate);

// A rate as a number of per cent: 10 or 12.34.
nlohmann::json rate_json(RateBp rate);

// A per cent value of at most two decimals within 0..100, else nothing.
std::optional<RateBp> rate_from_percent(const nlohmann::json& value);

// What a station owes the marketplace: commission accrued, payments received, and the rest.
struct PartnerStatement {
  std::int64_t accrued_rub = 0;
  std::int64_t paid_rub = 0;
  std::int64_t due_rub = 0;
};
PartnerStatement partner_statement(store::Connection& db, const std::string& station_id);

}  // namespace crmapi::api
