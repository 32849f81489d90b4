#pragma once

#include <string_view>

namespace crmapi::api {

// Whether an id belongs to the built-in catalogues a station profile chooses from.
bool is_known_service(std::string_view id);
bool is_known_subcategory(std::string_view id);
bool is_known_make(std::string_view slug);
bool is_known_amenity(std::string_view key);

}  // namespace crmapi::api
