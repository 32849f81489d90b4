#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/db.h"

namespace crmapi::api {

// The station's partner account with its rating over the reviews; nothing for a station without one.
std::optional<nlohmann::json> load_partner_account(store::Connection& db, const std::string& station_id);

// A marketplace request as the cabinet reads it, with this station's offers only.
nlohmann::json request_json(store::Connection& db, const store::Statement& row, const std::string& station_id);
// Column list for request_json, alias "r".
inline constexpr std::string_view kRequestColumns =
    "r.id, r.title, r.description, r.status, r.city, r.client_name, r.car, r.created_at";

// Called once a request's booking went to this station (the client chose its offer): hands the booking
// over to the station's external CRM when one is connected. Runs inside the caller's transaction.
using BookingHook = void (*)(store::Connection& db, const std::string& station_id, const std::string& request_id);

}  // namespace crmapi::api
