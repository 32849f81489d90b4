/*
 * Holds the shared stock logic that the warehouse and work-order handlers call on an open
 * connection. It turns item rows into JSON and changes an item's on-hand and reserved figures with
 * a single guarded UPDATE. Each accepted change gets a movement row. Outflows are then split into
 * allocation rows: first the stock that no batch accounts for, then batches oldest first.
 * Reservation ends reuse that path: consuming goes through apply_outflow, releasing through
 * apply_movement. Other helpers list orders still waiting for parts, create purchase orders and
 * name months.
 */
#include "api/stock_model.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::api::stock {

namespace {

using nlohmann::json;

// is_category matches these exactly and case-sensitively, so "filters" is not a category.
constexpr std::array<std::string_view, 10> kCategories = {"FILTERS",    "BRAKES", "IGNITION", "OILS",        "SUSPENSION",
                                                         "ENGINE",     "ELECTRICAL", "BODY", "CONSUMABLES", "OTHER"};

// Both SQL NULL and empty text become JSON null, so clients see a single form of "absent".
json opt_text(const store::Statement& row, int column) {
  if (row.is_null(column)) return nullptr;
  std::string text = row.text(column);
  return text.empty() ? json(nullptr) : json(text);
}

// Whole quantities are answered as integers.
json quantity(double value) {
  // Settling first turns a sum like 2.9999999999 into 3, which is then answered as the integer 3,
  // while 2.5 stays a double.
  double exact = settled(value);
  if (exact == std::floor(exact)) return static_cast<std::int64_t>(exact);
  return exact;
}

// One RESERVED row as active_reservations reads it: the reservation, its item, its work order and
// the quantity to move back.
struct Reservation {
  std::string id;
  std::string item_id;
  std::string order_id;
  double quantity = 0;
};

// Produces the note for a reservation end: the work order's number when the order row is found,
// otherwise the bare label.
std::string order_note(store::Connection& db, const std::string& order_id) {
  auto query = db.prepare("SELECT number FROM work_orders WHERE id = ?1");
  query.bind(1, order_id);
  std::string note = query.step() ? "Заказ-наряд № " + std::to_string(query.integer(0)) : "Заказ-наряд";
  query.run();
  return note;
}

// Ends each reservation in list order, and all of them share one timestamp. A consume lowers
// on-hand and reserved by the quantity through apply_outflow, so the units are allocated to
// batches. A release lowers only reserved through apply_movement. The reservation row is then
// marked with the status.
void finish(store::Connection& db, const std::string& station_id, const std::vector<Reservation>& list,
            const char* status, const char* kind, bool consumes, const std::string& user_id) {
  std::int64_t now = core::now_ms();
  for (const Reservation& r : list) {
    // Worked case for a reservation of 3: a consume gives deltas (-3, -3) and a release gives (0,
    // -3).
    Movement movement{kind, consumes ? -r.quantity : 0, -r.quantity, order_note(db, r.order_id), r.order_id, user_id};
    auto applied = consumes ? apply_outflow(db, station_id, r.item_id, movement, now)
                            : apply_movement(db, station_id, r.item_id, movement, now);
    // A refused guard means the item's figures no longer cover the reservation. Throwing stops
    // before this reservation's status update, so it is never marked resolved without its stock
    // change. Earlier reservations in the list are already written.
    if (!applied) {
      throw store::DbError("stock reservation no longer matches its item");
    }
    db.prepare("UPDATE stock_reservations SET status = ?2, resolved_at = ?3 WHERE id = ?1")
        .bind(1, r.id)
        .bind(2, status)
        .bind(3, now)
        .run();
  }
}

// Drains the query into memory, so finish only starts its writes once this read is complete.
std::vector<Reservation> active_reservations(store::Statement& query) {
  std::vector<Reservation> out;
  while (query.step()) out.push_back({query.text(0), query.text(1), query.text(2), query.real(3)});
  return out;
}

}  // namespace

// Examples: 4.0000000001 becomes 4, while 4.001 stays 4.001.
double settled(double quantity) {
  double whole = std::round(quantity);
  return std::abs(quantity - whole) < 1e-9 ? whole : quantity;
}

bool is_category(std::string_view code) {
  for (std::string_view c : kCategories) {
    if (c == code) return true;
  }
  return false;
}

// Reads seventeen consecutive columns from c onward, in kItemColumns order, so a query that
// selects other columns first passes their count as c. available is derived: on_hand 5 and
// reserved 2 give 3. The image is only reported as "photo" or null, never by its file name.
json item_json(const store::Statement& row, int c) {
  double on_hand = row.real(c + 12);
  double reserved = row.real(c + 13);
  return {{"id", row.text(c)},
          {"sku", row.text(c + 1)},
          {"title", row.text(c + 2)},
          {"brand", opt_text(row, c + 3)},
          {"category", row.text(c + 4)},
          {"barcode", opt_text(row, c + 5)},
          {"locationCode", opt_text(row, c + 6)},
          {"branchId", opt_text(row, c + 7)},
          {"unit", row.text(c + 8)},
          {"purchaseRub", row.integer(c + 9)},
          {"saleRub", row.integer(c + 10)},
          {"minStock", quantity(row.real(c + 11))},
          {"onHand", quantity(on_hand)},
          {"reserved", quantity(reserved)},
          {"available", quantity(on_hand - reserved)},
          {"active", row.integer(c + 14) != 0},
          {"supplierName", opt_text(row, c + 15)},
          {"imageFileName", row.is_null(c + 16) ? json(nullptr) : json("photo")}};
}

// Scoped to the station, so an item of another station answers nothing, just like a missing one.
// The columns are read by position into ItemHead, in an order different from kItemColumns.
std::optional<ItemHead> find_item(store::Connection& db, const std::string& station_id, const std::string& item_id) {
  auto query = db.prepare(
      "SELECT id, title, sku, branch_id, location_code, purchase_rub, sale_rub, on_hand, reserved, active "
      "FROM stock_items WHERE id = ?1 AND station_id = ?2");
  query.bind(1, item_id).bind(2, station_id);
  if (!query.step()) return std::nullopt;
  ItemHead out{query.text(0),    query.text(1),    query.text(2), query.opt_text(3), query.text(4),
               query.integer(5), query.integer(6), query.real(7), query.real(8),     query.integer(9) != 0};
  query.run();
  return out;
}

// The guard sits in the WHERE clause, so checking and changing happen in one statement.
std::optional<std::string> apply_movement(store::Connection& db, const std::string& station_id, const std::string& item_id,
                    const Movement& movement, std::int64_t at) {
  db.prepare(
        "UPDATE stock_items SET on_hand = on_hand + ?3, reserved = reserved + ?4, updated_at = ?5 "
        "WHERE id = ?1 AND station_id = ?2 AND on_hand + ?3 >= 0 AND reserved + ?4 >= 0 "
        "AND on_hand + ?3 >= reserved + ?4")
      .bind(1, item_id)
      .bind(2, station_id)
      .bind(3, movement.on_hand_delta)
      .bind(4, movement.reserved_delta)
      .bind(5, at)
      .run();
  // Example: on_hand 5, reserved 2 and deltas (-4, 0) give 1 < 2, so no row changes and nothing is
  // written. Zero changes also covers a missing or foreign item, which the answer does not tell
  // apart.
  if (db.changes() != 1) return std::nullopt;
  // This movement id is what batches and allocations link to.
  std::string id = core::new_uuid();
  db.prepare(
        "INSERT INTO stock_movements (id, station_id, item_id, kind, on_hand_delta, reserved_delta, note, order_id, "
        "user_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
      .bind(1, id)
      .bind(2, station_id)
      .bind(3, item_id)
      .bind(4, movement.kind)
      .bind(5, movement.on_hand_delta)
      .bind(6, movement.reserved_delta)
      .bind(7, movement.note)
      .bind(8, movement.order_id)
      .bind(9, movement.user_id)
      .bind(10, at)
      .run();
  return id;
}

// Sums received minus returned minus consumed over the item's batches. An item without batches
// gives 0 through COALESCE. Only the item id filters.
double batch_remaining(store::Connection& db, const std::string& item_id) {
  auto query = db.prepare(
      "SELECT COALESCE(SUM(received_qty - returned_qty - consumed_qty), 0) FROM stock_batches WHERE item_id = ?1");
  query.bind(1, item_id);
  query.step();
  double remaining = query.real(0);
  query.run();
  return remaining;
}

std::optional<std::string> apply_outflow(store::Connection& db, const std::string& station_id, const std::string& item_id,
                                         const Movement& movement, std::int64_t at) {
  // The item is read before the movement, so unbatched describes the shelf as it was before this
  // outflow.
  auto item = find_item(db, station_id, item_id);
  if (!item) return std::nullopt;
  // Example: on_hand 10 with batches holding 7 gives 3 unbatched. When batches hold more than the
  // shelf, it is 0.
  double unbatched = std::max(0.0, item->on_hand - batch_remaining(db, item_id));
  auto movement_id = apply_movement(db, station_id, item_id, movement, at);
  // Only an accepted outflow is allocated. A zero or positive delta returns exactly what
  // apply_movement answered.
  if (!movement_id || movement.on_hand_delta >= 0) return movement_id;
  double left = -movement.on_hand_delta;
  // Writes one allocation row tied to the movement and lowers left by its quantity. A null batch
  // and null cost mark unpriced units.
  auto allocate = [&](const std::optional<std::string>& batch_id, double quantity, std::optional<std::int64_t> cost) {
    db.prepare(
          "INSERT INTO stock_allocations (id, station_id, item_id, movement_id, batch_id, kind, order_id, quantity, "
          "unit_cost_rub, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
        .bind(1, core::new_uuid())
        .bind(2, station_id)
        .bind(3, item_id)
        .bind(4, *movement_id)
        .bind(5, batch_id)
        .bind(6, movement.kind)
        .bind(7, movement.order_id)
        .bind(8, quantity)
        .bind(9, cost)
        .bind(10, at)
        .run();
    left -= quantity;
  };
  // Example: taking 5 with 3 unbatched allocates 3 unpriced units and leaves 2 for the batches.
  if (unbatched > 1e-9) allocate(std::nullopt, std::min(left, unbatched), std::nullopt);
  struct Open {
    std::string id;
    double remaining;
    std::int64_t cost;
  };
  std::vector<Open> open;
  if (left > 1e-9) {
    // Open batches come oldest first, and rowid breaks ties between batches with the same
    // created_at. They are all read before any batch is updated.
    auto query = db.prepare(
        "SELECT id, received_qty - returned_qty - consumed_qty, unit_cost_rub FROM stock_batches "
        "WHERE item_id = ?1 AND received_qty - returned_qty - consumed_qty > 0 ORDER BY created_at, rowid");
    query.bind(1, item_id);
    while (query.step()) open.push_back({query.text(0), query.real(1), query.integer(2)});
  }
  for (const Open& batch : open) {
    if (left <= 1e-9) break;
    // Example: left 2 against open batches holding 1 and 4 takes 1 from each.
    double taken = std::min(left, batch.remaining);
    db.prepare("UPDATE stock_batches SET consumed_qty = consumed_qty + ?2 WHERE id = ?1").bind(1, batch.id).bind(2, taken).run();
    allocate(batch.id, taken, batch.cost);
  }
  // Batches that hold less than the shelf (figures kept before batches existed) leave an unpriced rest.
  if (left > 1e-9) allocate(std::nullopt, left, std::nullopt);
  return movement_id;
}

// Lists every status, not only RESERVED, in creation order. Item fields come through an inner
// join, so a reservation without its item row is not listed.
json order_reservations(store::Connection& db, const std::string& station_id, const std::string& order_id) {
  json list = json::array();
  auto query = db.prepare(
      "SELECT r.id, r.quantity, r.status, r.line_id, r.created_at, s.id, s.sku, s.title, s.unit "
      "FROM stock_reservations r JOIN stock_items s ON s.id = r.item_id "
      "WHERE r.order_id = ?1 AND r.station_id = ?2 ORDER BY r.created_at, r.rowid");
  query.bind(1, order_id).bind(2, station_id);
  while (query.step()) {
    list.push_back({{"id", query.text(0)},
                    {"quantity", quantity(query.real(1))},
                    {"status", query.text(2)},
                    {"lineId", opt_text(query, 3)},
                    {"createdAt", core::iso_moscow(query.integer(4))},
                    {"item", {{"id", query.text(5)}, {"sku", query.text(6)}, {"title", query.text(7)}, {"unit", query.text(8)}}}});
  }
  return list;
}

void consume_order_reservations(store::Connection& db, const std::string& station_id, const std::string& order_id,
                                const std::string& user_id) {
  // Oldest first, so if a later guard throws, the earlier reservations have already been consumed
  // on this connection.
  auto query = db.prepare(
      "SELECT id, item_id, order_id, quantity FROM stock_reservations WHERE order_id = ?1 AND station_id = ?2 "
      "AND status = 'RESERVED' ORDER BY created_at, rowid");
  query.bind(1, order_id).bind(2, station_id);
  finish(db, station_id, active_reservations(query), "CONSUMED", "CONSUMED", true, user_id);
}

void release_order_reservations(store::Connection& db, const std::string& station_id, const std::string& order_id,
                                const std::string& user_id) {
  auto query = db.prepare(
      "SELECT id, item_id, order_id, quantity FROM stock_reservations WHERE order_id = ?1 AND station_id = ?2 "
      "AND status = 'RESERVED' ORDER BY created_at, rowid");
  query.bind(1, order_id).bind(2, station_id);
  // The reservation status is RELEASED and the movement kind is RELEASE, so on-hand stays and only
  // reserved drops.
  finish(db, station_id, active_reservations(query), "RELEASED", "RELEASE", false, user_id);
}

void release_line_reservation(store::Connection& db, const std::string& station_id, const std::string& line_id,
                              const std::string& user_id) {
  // Every RESERVED row of the line is released, in no set order.
  auto query = db.prepare(
      "SELECT id, item_id, order_id, quantity FROM stock_reservations WHERE line_id = ?1 AND station_id = ?2 "
      "AND status = 'RESERVED'");
  query.bind(1, line_id).bind(2, station_id);
  finish(db, station_id, active_reservations(query), "RELEASED", "RELEASE", false, user_id);
}

// An active order is listed when any part line either has no stock item, or has one that is
// neither reserved or consumed for that line nor active with enough free quantity. Example: a line
// needs 2 and its item has on_hand 5 and reserved 4, so only 1 is free and the order waits. Newest
// orders come first.
json orders_waiting_for_parts(store::Connection& db, const std::string& station_id) {
  json waiting = json::array();
  auto query = db.prepare(
      "SELECT w.id FROM work_orders w WHERE w.station_id = ?1 AND w.status IN ('OPEN', 'IN_PROGRESS') AND EXISTS ("
      " SELECT 1 FROM work_order_lines l WHERE l.order_id = w.id AND l.kind = 'PART' AND ("
      "  l.stock_item_id IS NULL OR ("
      "   NOT EXISTS (SELECT 1 FROM stock_reservations r WHERE r.line_id = l.id AND r.status IN ('RESERVED', 'CONSUMED'))"
      "   AND NOT EXISTS (SELECT 1 FROM stock_items s WHERE s.id = l.stock_item_id AND s.active = 1 "
      "    AND s.on_hand - s.reserved >= l.quantity)))) "
      "ORDER BY w.created_at DESC, w.number DESC");
  query.bind(1, station_id);
  while (query.step()) waiting.push_back(query.text(0));
  return waiting;
}

std::string create_purchase_order(store::Connection& db, const std::string& station_id, const std::string& supplier_id,
                                  const std::string& number, std::string_view source,
                                  const std::optional<std::string>& work_order_id, const std::string& note,
                                  const std::vector<PurchaseLine>& lines, std::int64_t at) {
  std::string id = core::new_uuid();
  // created_at and updated_at both take ?8, so a new order starts with equal timestamps and status
  // ORDERED.
  db.prepare(
        "INSERT INTO purchase_orders (id, station_id, supplier_id, number, status, source, work_order_id, note, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'ORDERED', ?5, ?6, ?7, ?8, ?8)")
      .bind(1, id)
      .bind(2, station_id)
      .bind(3, supplier_id)
      .bind(4, number)
      .bind(5, source)
      .bind(6, work_order_id)
      .bind(7, note)
      .bind(8, at)
      .run();
  // sort_order keeps the caller's line order from 0 up. An empty vector gives an order with no
  // lines.
  int sort = 0;
  for (const PurchaseLine& line : lines) {
    db.prepare(
          "INSERT INTO purchase_order_lines (id, purchase_order_id, item_id, quantity, unit_cost_rub, sort_order) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, core::new_uuid())
        .bind(2, id)
        .bind(3, line.item_id)
        .bind(4, line.quantity)
        .bind(5, line.unit_cost_rub)
        .bind(6, sort++)
        .run();
  }
  return id;
}

// Takes a 1-based month: 1 maps to index 0 and 12 to index 11. Month 0 also lands on index 11.
std::string month_label(int month) {
  static constexpr std::array<std::string_view, 12> kLabels = {"Янв", "Фев", "Мар", "Апр", "Май", "Июн",
                                                              "Июл", "Авг", "Сен", "Окт", "Ноя", "Дек"};
  return std::string(kLabels[static_cast<std::size_t>((month + 11) % 12)]);
}

}  // namespace crmapi::api::stock
