#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "store/db.h"

namespace crmapi::api {

// The profile's planning fields of one vehicle: `maintenance` (with the figures of today),
// `recommendations` and `openRecommendations`.
nlohmann::json vehicle_plan_json(store::Connection& db, const std::string& station_id, const std::string& vehicle_id);

}  // namespace crmapi::api
