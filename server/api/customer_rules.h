#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "http/json_body.h"
#include "http/message.h"
#include "store/db.h"

namespace crmapi::api {

// A contact phone as stored: empty stays empty; a Russian number becomes "+7XXXXXXXXXX"; another number
// of 5 to 15 digits written with digits, spaces, brackets, dashes and one leading "+" is kept as typed.
// Anything else is not a phone.
std::optional<std::string> contact_phone(std::string_view text);

// The digits two phones are compared by: Russian numbers as "7XXXXXXXXXX" whichever way they were written.
std::string phone_key(std::string_view phone);

// A VIN as stored: upper case without spaces, 17 characters of A-Z and 0-9 except I, O and Q; empty
// stays empty. Anything else is not a VIN.
std::optional<std::string> vehicle_vin(std::string_view text);

// A registration plate as stored: trimmed, inner runs of spaces made one; 4 to 12 letters and digits
// (spaces and dashes aside) with at least one digit; empty stays empty. Anything else is not a plate.
std::optional<std::string> vehicle_plate(std::string_view text);

// What two plates are compared by: folded (Latin look-alikes as Cyrillic, lower case) without spaces or
// dashes, so "a123bc 777" and "А123ВС777" are the same plate.
std::string plate_key(std::string_view plate);

// The editable fields of a customer and of a vehicle as read from a request body. A field that is absent
// stays nothing (keep); one sent as null or empty is "" (clear), except the names, which must have at
// least 2 characters when given.
struct CustomerFields {
  std::optional<std::string> name, phone, notes;
};
struct VehicleFields {
  std::optional<std::string> label, plate, vin, notes;
};
kcrm::Result<CustomerFields, http::Response> read_customer_fields(const nlohmann::json& body, http::Presence name);
kcrm::Result<VehicleFields, http::Response> read_vehicle_fields(const nlohmann::json& body, http::Presence label);

// 409 CUSTOMER_PHONE_EXISTS when another customer of the station has the same phone.
std::optional<http::Response> phone_taken(store::Connection& db, const std::string& station_id,
                                          const std::string& phone, const std::string& except_customer_id);

// 409 VEHICLE_VIN_EXISTS or VEHICLE_PLATE_EXISTS when another vehicle of the station has them.
std::optional<http::Response> vehicle_identity_taken(store::Connection& db, const std::string& station_id,
                                                     const std::string& vin, const std::string& plate,
                                                     const std::string& except_vehicle_id);

}  // namespace crmapi::api
