#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/db.h"

namespace crmapi::store {

struct OperationOutcome {
  int status = 200;
  nlohmann::json body;
};

// Executes a write once per station and operation token.
// - First time: `write` runs inside one IMMEDIATE transaction; a 2xx outcome is stored with the token
//   and committed together with the write; a refused outcome (4xx) rolls back and keeps the token free.
// - Same token, same scope and data again: the stored outcome with "repeated": true; nothing runs.
// - Same token with other data or another scope: 409 with `reused_code` (e.g. "TOKEN_REUSED").
// Concurrent retries are serialised by the write lock and the (station, token) primary key, so exactly
// one of them runs the write and the others replay it.
// `data` is the request without its token; compared as core::canonical_text (objects key-sorted).
OperationOutcome run_once(Connection& connection, std::string_view station_id, std::string_view token,
                          std::string_view scope, const nlohmann::json& data, std::string_view reused_code,
                          const std::function<OperationOutcome(Connection&)>& write);

// A token is 8 to 100 characters of letters, digits, "-" and "_" (a UUID fits).
bool is_valid_operation_token(std::string_view token);

}  // namespace crmapi::store
