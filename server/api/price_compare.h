#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "store/db.h"

namespace crmapi::api::price_history {

// Keeps one price point of the article of `query` from a supplier answer: the lowest price among the
// offers (as answered to the screen) that are not analogs. Nothing is kept when there is none.
void record_quote(store::Connection& db, const std::string& station_id, const std::string& query,
                  const nlohmann::json& offers, std::int64_t now);

}  // namespace crmapi::api::price_history
