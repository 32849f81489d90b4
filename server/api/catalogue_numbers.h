#pragma once

#include <string>
#include <string_view>

namespace crmapi::api::catalogue {

// The form a part number is compared in: spaces, hyphens and dots dropped, Latin letters in capitals
// ("0 986-494.123" and "0986494123" are one number, "oc 90" and "OC90" too).
std::string number_key(std::string_view number);

// A brand compared without case and surrounding spaces ("Mann-Filter" and "MANN-FILTER").
std::string brand_key(std::string_view brand);

}  // namespace crmapi::api::catalogue
