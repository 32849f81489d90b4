/*
 * Holds the fixed rules of the side registers that registers.cc applies: whether a kind is one of
 * the ten, the status each new record starts with, which status moves each kind allows, and the
 * character check for VINs.
 */
#include "api/registers_rules.h"

#include <algorithm>
#include <cctype>

namespace crmapi::api {

bool is_register_kind(std::string_view kind) {
  return std::ranges::find(kRegisterKinds, kind) != std::end(kRegisterKinds);
}

std::string_view initial_register_status(std::string_view kind) {
  if (kind == "FISCAL_PREP" || kind == "DOCUMENT") return "DRAFT";
  if (kind == "DIAGNOSTIC" || kind == "WARRANTY") return "OPEN";
  if (kind == "COMMUNICATION") return "LOGGED";
  if (kind == "LOYALTY") return "POSTED";
  if (kind == "MARKING") return "REGISTERED";
  if (kind == "LOCATION") return "APPLIED";
  // Reached only by VIN_REFERENCE and LABOR_NORM among the listed kinds.
  return "ACTIVE";
}

bool register_move_allowed(std::string_view kind, std::string_view from, std::string_view to) {
  // Any status other than RESOLVED may move to RESOLVED, so a finding resolves once and a second
  // move is refused.
  if (kind == "DIAGNOSTIC") return from != "RESOLVED" && to == "RESOLVED";
  if (kind == "DOCUMENT") return from != "READY_INTERNAL" && to == "READY_INTERNAL";
  if (kind == "WARRANTY") {
    if (from == "OPEN") return to == "IN_REVIEW";
    if (from == "IN_REVIEW") return to == "APPROVED" || to == "REJECTED";
    // Every other warranty status falls through to false, so CLOSED is final.
    if (from == "APPROVED" || from == "REJECTED") return to == "CLOSED";
  }
  return false;
}

bool is_valid_vin(std::string_view vin) {
  if (vin.size() != 17) return false;
  return std::ranges::all_of(vin, [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isdigit(u)) return true;
    // u > 127 keeps out non-ASCII bytes that isalpha may count as letters in some locales.
    if (!std::isalpha(u) || u > 127) return false;
    char upper = static_cast<char>(std::toupper(u));
    return upper != 'I' && upper != 'O' && upper != 'Q';
  });
}

}  // namespace crmapi::api
