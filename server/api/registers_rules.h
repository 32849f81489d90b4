#pragma once

#include <string>
#include <string_view>

namespace crmapi::api {

// The ten kinds of side records a station keeps, in the order the screen lists them.
inline constexpr std::string_view kRegisterKinds[] = {"VIN_REFERENCE", "LABOR_NORM", "FISCAL_PREP", "COMMUNICATION",
                                                      "DIAGNOSTIC",    "WARRANTY",   "LOYALTY",     "DOCUMENT",
                                                      "MARKING",       "LOCATION"};

bool is_register_kind(std::string_view kind);

// The status a new record of the kind starts with.
std::string_view initial_register_status(std::string_view kind);

// Whether a record of `kind` may move from `from` to `to`: a diagnostic finding closes once, a warranty
// claim goes OPEN → IN_REVIEW → APPROVED or REJECTED → CLOSED, a document draft becomes READY_INTERNAL
// once; nothing else moves.
bool register_move_allowed(std::string_view kind, std::string_view from, std::string_view to);

// 17 letters and digits without I, O and Q (either case).
bool is_valid_vin(std::string_view vin);

}  // namespace crmapi::api
