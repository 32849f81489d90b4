#pragma once

#include <string_view>

#include "store/db.h"

namespace crmapi::api {

// Whether an id belongs to the catalogues a station profile chooses from.
bool is_known_service(store::Connection& db, std::string_view id);
bool is_known_subcategory(store::Connection& db, std::string_view id);
bool is_known_make(std::string_view slug);
bool is_known_amenity(std::string_view key);

}  // namespace crmapi::api
