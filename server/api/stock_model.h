#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "http/message.h"
#include "store/db.h"

namespace crmapi::api::stock {

// The ten item categories; anything else a client sends is refused.
bool is_category(std::string_view code);

// Item columns for SELECT, alias "s", read back by item_json.
inline constexpr std::string_view kItemColumns =
    "s.id, s.sku, s.title, s.brand, s.category, s.barcode, s.location_code, s.branch_id, s.unit, s.purchase_rub, "
    "s.sale_rub, s.min_stock, s.on_hand, s.reserved, s.active, s.supplier_name, s.image_file_name";
nlohmann::json item_json(const store::Statement& row, int first_column = 0);

// A quantity with the rounding noise of sums taken off: within 1e-9 of a whole number it is that number.
double settled(double quantity);

// The one low-stock rule behind the LOW filter, the low count and the shortage list: an active item
// with a minimum whose free quantity is at or below it. Alias "s".
inline constexpr std::string_view kLowCondition =
    "(s.active = 1 AND s.min_stock > 0 AND s.on_hand - s.reserved <= s.min_stock)";
inline constexpr std::string_view kOutCondition = "(s.active = 1 AND s.on_hand - s.reserved <= 0)";

struct ItemHead {
  std::string id;
  std::string title;
  std::string sku;
  std::optional<std::string> branch_id;
  std::string location_code;
  std::int64_t purchase_rub = 0;
  std::int64_t sale_rub = 0;
  double on_hand = 0;
  double reserved = 0;
  bool active = true;
  double available() const { return on_hand - reserved; }
};

std::optional<ItemHead> find_item(store::Connection& db, const std::string& station_id, const std::string& item_id);

// One change of an item's quantities with its movement, inside the caller's transaction. The update
// is guarded so that neither on-hand nor reserved falls below zero and reserved never exceeds
// on-hand. Answers the movement's id, or nothing (and nothing written) when the guard refuses.
struct Movement {
  std::string kind;
  double on_hand_delta = 0;
  double reserved_delta = 0;
  std::optional<std::string> note;
  std::optional<std::string> order_id;
  std::optional<std::string> user_id;
};
std::optional<std::string> apply_movement(store::Connection& db, const std::string& station_id, const std::string& item_id,
                    const Movement& movement, std::int64_t at);

// A movement that takes units off the shelf (on_hand_delta < 0), with the units allocated oldest
// first: stock older than batch accounting (on hand beyond what batches still hold) goes first and
// stays unpriced, then batches by receipt time. Same answer as apply_movement.
std::optional<std::string> apply_outflow(store::Connection& db, const std::string& station_id, const std::string& item_id,
                                         const Movement& movement, std::int64_t at);

// What the item's batches still hold.
double batch_remaining(store::Connection& db, const std::string& item_id);

// Reservations of a work order, as its card and the reservation panel read them.
nlohmann::json order_reservations(store::Connection& db, const std::string& station_id, const std::string& order_id);

// Reservation ends, each inside the caller's transaction: closing an order consumes (on-hand and
// reserved both fall), cancelling releases (reserved falls), deleting a reserved line releases it.
void consume_order_reservations(store::Connection& db, const std::string& station_id, const std::string& order_id,
                                const std::string& user_id);
void release_order_reservations(store::Connection& db, const std::string& station_id, const std::string& order_id,
                                const std::string& user_id);
void release_line_reservation(store::Connection& db, const std::string& station_id, const std::string& line_id,
                              const std::string& user_id);

// Work orders whose parts are not all at hand: an active order with a part line that is neither
// reserved nor covered by its item's free quantity, or a part line without a stock item.
nlohmann::json orders_waiting_for_parts(store::Connection& db, const std::string& station_id);

// A purchase order to a directory supplier with its lines, status ORDERED; answers its id. The number
// must be free within the station (the caller checks or lets the unique index refuse).
struct PurchaseLine {
  std::string item_id;
  double quantity = 0;
  std::int64_t unit_cost_rub = 0;
};
std::string create_purchase_order(store::Connection& db, const std::string& station_id, const std::string& supplier_id,
                                  const std::string& number, std::string_view source,
                                  const std::optional<std::string>& work_order_id, const std::string& note,
                                  const std::vector<PurchaseLine>& lines, std::int64_t at);

// Labels of the months in the turnover chart.
std::string month_label(int month);

}  // namespace crmapi::api::stock
