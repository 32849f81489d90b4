#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "api/context.h"
#include "api/supplier_adapter.h"
#include "base/result.h"
#include "http/message.h"
#include "store/db.h"

namespace crmapi::api {

// A station's supplier connection as stored: sealed credentials, delivery codes and its directory supplier.
struct StoredConnection {
  suppliers::Connection connection;
  std::string supplier_id;
  std::string supplier_name;
  bool active = false;
  std::string sealed;
  std::optional<std::string> contact_name;
  std::optional<std::string> contact_phone;
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> last_price_at;  // when offers of this connection were last saved
};

// The connection as answered: never its credentials.
nlohmann::json connection_json(const StoredConnection& c);

std::optional<StoredConnection> find_connection(store::Connection& db, const std::string& station_id, const std::string& id);

// The active connection with its credentials opened for one supplier call, or the refusal to answer.
kcrm::Result<StoredConnection, http::Response> usable_connection(const ApiContext& ctx, store::Connection& db,
                                                                 const std::string& station_id, const std::string& id);

// A failed supplier call as a reply (429 when rate-limited, else 502) with its code and reason.
http::Response supplier_refusal(const suppliers::SupplierError& error);

}  // namespace crmapi::api
