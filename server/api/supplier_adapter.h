#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace crmapi::api::suppliers {

// Every supplier call gives up well before the relay's 40 seconds.
inline constexpr std::chrono::seconds kSupplierTimeout{15};

// The provider codes the station may connect.
bool is_provider(std::string_view code);

// What a supplier call needs of one connection: its provider, the opened credentials (a JSON object
// of the provider's fields) and the delivery settings.
struct Connection {
  std::string id;
  std::string provider;
  nlohmann::json credentials;
  std::optional<std::string> delivery_id;
  std::optional<std::string> address_id;
  std::optional<std::string> payment_id;
  std::optional<std::string> requisite_id;
};

struct Offer {
  std::string brand;
  std::string partnumber;
  std::string name;
  std::string condition;
  bool analog = false;
  std::string stock;
  std::string stock_description;
  std::int64_t price_kopecks = 0;
  int delivery_days = 0;
  std::int64_t quantity_available = 0;
  std::int64_t multiplicity = 1;
};

struct OrderLine {
  std::string brand;
  std::string partnumber;
  std::string stock;
  std::int64_t quantity = 0;
  std::int64_t price_kopecks = 0;
};

struct OrderRequest {
  std::string reference;  // our order id, sent along so the supplier can find it
  std::vector<OrderLine> lines;
  std::string contact_name;
  std::string contact_phone;
  bool partial_delivery = true;
  std::optional<std::string> comment;
  std::optional<std::string> shipment_date;
};

// How a supplier call went wrong.
enum class Failure {
  RateLimited,  // asked too often: nothing happened on the supplier's side
  Rejected,     // the supplier refused the request: nothing was placed
  Unreachable,  // no answer at all before anything was sent
  Uncertain,    // the connection broke after the order was sent: it may exist
};
struct SupplierError {
  Failure kind;
  std::string message;
};

struct Placed {
  std::vector<std::string> external_ids;  // empty when the supplier accepted without a number
  nlohmann::json raw;
};

// One supplier's interface. Implementations are safe to call from several threads at once.
class SupplierAdapter {
 public:
  virtual ~SupplierAdapter() = default;
  virtual kcrm::Result<std::vector<Offer>, SupplierError> search(const Connection& connection, std::string_view query,
                                                                  std::int64_t now_ms) const = 0;
  // {deliveries:[{id,name}], payments:[{id,name}], addresses:[{id,label}], companies:[{id,name}]}
  virtual kcrm::Result<nlohmann::json, SupplierError> options(const Connection& connection) const = 0;
  virtual kcrm::Result<Placed, SupplierError> place(const Connection& connection, const OrderRequest& order) const = 0;
  // The supplier's records of placed orders; `round` counts the earlier status calls of that order.
  virtual kcrm::Result<nlohmann::json, SupplierError> status(const Connection& connection,
                                                             const std::vector<std::string>& external_ids,
                                                             int round) const = 0;
};

// The adapter that serves a provider. Every provider is served by the built-in simulated supplier
// until its own protocol is plugged in.
const SupplierAdapter& adapter_for(std::string_view provider);

}  // namespace crmapi::api::suppliers
