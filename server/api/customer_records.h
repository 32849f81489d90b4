#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/db.h"

namespace crmapi::api {

// Vehicle, alias "v": the fields the customer screens share.
inline constexpr std::string_view kVehicleColumns =
    "v.id, v.label, v.plate, v.vin, v.notes, v.image_path, v.marketplace_car_id";
nlohmann::json vehicle_json(const store::Statement& row, int first_column = 0);

// The customer's vehicles, oldest first.
nlohmann::json customer_vehicles(store::Connection& db, const std::string& station_id, const std::string& customer_id);

// The customer record without vehicles and history: id, name, phone, notes, avatarPath, marketplaceUserId.
std::optional<nlohmann::json> customer_head(store::Connection& db, const std::string& station_id,
                                            const std::string& customer_id);

// The vehicle if it belongs to the station (and to the customer, when one is given).
std::optional<nlohmann::json> station_vehicle(store::Connection& db, const std::string& station_id,
                                              const std::string& vehicle_id,
                                              const std::optional<std::string>& customer_id = std::nullopt);

// A work order's lines in their order: id, kind, title, quantity, priceRub.
nlohmann::json order_lines(store::Connection& db, const std::string& station_id, const std::string& order_id);

// The sum of a work order: lines (quantity × price, each rounded) minus the discount, never below 0.
std::int64_t order_total(store::Connection& db, const std::string& station_id, const std::string& order_id,
                         std::int64_t discount_rub);

// An empty text as null.
nlohmann::json empty_as_null(const std::string& text);

}  // namespace crmapi::api
