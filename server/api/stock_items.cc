// Stock items: the warehouse register with its figures, one item with its history, the barcode/SKU
// lookup, new and edited items, and the item photo.
#include <cmath>

#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/orders_files.h"
#include "api/stock_model.h"
#include "api/stock_routes.h"
#include "core/crypto.h"
#include "core/json_writer.h"
#include "core/time.h"
#include "http/json_body.h"
#include "http/multipart.h"
#include "store/search_terms.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Photo size limit of 3 MiB, passed to orders::store_image.
constexpr std::size_t kMaxPhotoBytes = 3 * 1024 * 1024;
// Upper bound for purchase and sale prices, in whole rubles.
constexpr std::int64_t kMaxPriceRub = 100'000'000;
// Upper bound for minStock.
constexpr std::int64_t kMaxMinStock = 1'000'000;
constexpr std::int64_t kMaxPageSize = 100;
// Number of months shown in turnover, the current month included.
constexpr int kTurnoverMonths = 4;
// Number of movements in the warehouse reply and in the reply for one item.
constexpr int kLatestMovements = 20;

// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // Counting the year from March puts the leap day last, so January and February belong to the
  // previous year. Check: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 ×
  // 146097 + 135080 − 719468 = 0.
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years.
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Calendar month with month in 1..12.
struct YearMonth {
  std::int64_t year;
  int month;
};

YearMonth moscow_year_month(std::int64_t epoch_ms) {
  // Shifts by the Moscow offset and divides into whole days, then runs days_from_civil backwards.
  // Epoch 0 gives z 719468, doe 135080, yoe 369, doy 306 and mp 10, so month 1 of 1970.
  std::int64_t z = (epoch_ms + core::kMoscowOffsetMs) / core::kDayMs + 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // The day-of-year count starts in March, so January and February add one year.
  return {yoe + era * 400 + (m <= 2), m};
}

// Moscow midnight on the first of the month, as UTC ms: the day count times the day length, minus
// the offset.
std::int64_t month_start_ms(YearMonth ym) { return days_from_civil(ym.year, ym.month, 1) * core::kDayMs - core::kMoscowOffsetMs; }

YearMonth add_months(YearMonth ym, int delta) {
  // Counting months from year 0 makes the carry plain. 2024-02 with delta −3 is index 24286, which
  // gives year 2023 and month 11.
  std::int64_t index = ym.year * 12 + (ym.month - 1) + delta;
  return {index / 12, static_cast<int>(index % 12) + 1};
}

// Rows must hold id, kind, both deltas, note and time in columns 0-5. With with_item they also
// need item id and title in columns 6 and 7.
json movement_json(const store::Statement& row, bool with_item) {
  json out = {{"id", row.text(0)},
              {"kind", row.text(1)},
              {"onHandDelta", row.real(2)},
              {"reservedDelta", row.real(3)},
              {"note", row.is_null(4) ? json(nullptr) : json(row.text(4))},
              {"createdAt", core::iso_moscow(row.integer(5))}};
  for (const char* key : {"onHandDelta", "reservedDelta"}) {
    double v = out[key].get<double>();
    // Whole deltas go out as integers, so −2.0 is sent as −2. The comparison is exact, so
    // 1.9999999 stays a real.
    if (v == std::floor(v)) out[key] = static_cast<std::int64_t>(v);
  }
  if (with_item) out["item"] = {{"id", row.text(6)}, {"title", row.text(7)}};
  return out;
}

// GET /stock: every item of the station for the pickers of other screens (purchase orders, counts,
// barcodes, reservations, branches, registers), streamed with the fields those read.
http::Response all_items(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // Estimated output bytes per item, used to size the writer's buffer from the count.
  constexpr std::size_t kBytesPerItem = 320;
  // Count and list run in one transaction, so the estimate refers to the same rows that are
  // streamed.
  store::Transaction tx(db, store::TxMode::Deferred);
  std::size_t count = 0;
  {
    auto counted = db.prepare("SELECT COUNT(*) FROM stock_items WHERE station_id = ?1");
    counted.bind(1, scope.station_id);
    if (counted.step()) count = static_cast<std::size_t>(counted.integer(0));
    counted.run();
  }
  // Capacity is 64 bytes for the wrapper plus kBytesPerItem per counted item; 100 items reserve
  // 32,064 bytes.
  core::JsonWriter out(64 + count * kBytesPerItem);
  auto query = db.prepare(
      "SELECT s.id, s.sku, s.title, s.barcode, s.location_code, s.branch_id, s.unit, s.purchase_rub, s.on_hand, "
      "s.reserved, s.active FROM stock_items s WHERE s.station_id = ?1 ORDER BY s.title, s.sku");
  query.bind(1, scope.station_id);
  // Both NULL and empty text are written as JSON null.
  auto text_or_null = [&](std::string_view name, int column) {
    out.key(name);
    std::string text = query.is_null(column) ? std::string() : query.text(column);
    if (text.empty()) {
      out.null();
    } else {
      out.value(text);
    }
  };
  out.begin_object().key("items").begin_array();
  while (query.step()) {
    double on_hand = query.real(8);
    double reserved = query.real(9);
    out.begin_object().field("id", query.text(0)).field("sku", query.text(1)).field("title", query.text(2));
    text_or_null("barcode", 3);
    text_or_null("locationCode", 4);
    text_or_null("branchId", 5);
    out.field("unit", query.text(6))
        .field("purchaseRub", query.integer(7))
        .field("onHand", stock::settled(on_hand))
        .field("reserved", stock::settled(reserved))
        .field("available", stock::settled(on_hand - reserved))
        .field("active", query.integer(10) != 0)
        .end_object();
  }
  out.end_array().end_object();
  tx.commit();
  http::Response reply;
  reply.body = out.take();
  return reply;
}

// Figures cover the whole station and ignore the filters of the requested page.
json metrics(store::Connection& db, const std::string& station_id) {
  json out;
  {
    // The low and out conditions are SQL fragments written against the alias s, so this FROM must
    // keep that alias.
    auto query = db.prepare("SELECT COUNT(*) FILTER (WHERE s.active = 1), COUNT(*) FILTER (WHERE " +
                            std::string(stock::kLowCondition) + "), COUNT(*) FILTER (WHERE " +
                            std::string(stock::kOutCondition) +
                            "), COALESCE(SUM(s.reserved), 0) FROM stock_items s WHERE s.station_id = ?1");
    query.bind(1, station_id);
    query.step();
    out = {{"skuCount", query.integer(0)},
           {"lowCount", query.integer(1)},
           {"outCount", query.integer(2)},
           {"reserved", static_cast<std::int64_t>(std::llround(query.real(3)))}};
    query.run();
  }
  {
    // The join yields one row per order line, hence COUNT(DISTINCT). MAX(..., 0) keeps
    // over-received lines from lowering the value: quantity 10, received 4 at cost 150 adds 900,
    // and received 12 adds 0.
    auto query = db.prepare(
        "SELECT COUNT(DISTINCT p.id), COALESCE(SUM(MAX(l.quantity - l.received_qty, 0) * l.unit_cost_rub), 0) "
        "FROM purchase_orders p LEFT JOIN purchase_order_lines l ON l.purchase_order_id = p.id "
        "WHERE p.station_id = ?1 AND p.status IN ('ORDERED', 'PARTIAL')");
    query.bind(1, station_id);
    query.step();
    out["waitingOrders"] = query.integer(0);
    out["waitingValueRub"] = static_cast<std::int64_t>(std::llround(query.real(1)));
    query.run();
  }
  return out;
}

// Covers four months ending with the current Moscow month, oldest first. Each month has one query
// over the range from its start to the start of the next month.
json turnover(store::Connection& db, const std::string& station_id) {
  YearMonth current = moscow_year_month(core::now_ms());
  json months = json::array();
  for (int back = kTurnoverMonths - 1; back >= 0; --back) {
    YearMonth ym = add_months(current, -back);
    // Incoming sums positive on-hand deltas and outgoing the size of negative ones. Deltas +5, −3
    // and −2 give 5 and 5. Reserved counts only reserved_delta of RESERVE movements.
    auto query = db.prepare(
        "SELECT COALESCE(SUM(MAX(on_hand_delta, 0)), 0), COALESCE(SUM(MAX(-on_hand_delta, 0)), 0), "
        "COALESCE(SUM(CASE WHEN kind = 'RESERVE' THEN reserved_delta ELSE 0 END), 0) FROM stock_movements "
        "WHERE station_id = ?1 AND created_at >= ?2 AND created_at < ?3");
    query.bind(1, station_id).bind(2, month_start_ms(ym)).bind(3, month_start_ms(add_months(ym, 1)));
    query.step();
    char key[16];
    // The key is a four-digit year, a dash and a two-digit month; 16 bytes hold it with room to
    // spare.
    std::snprintf(key, sizeof key, "%04lld-%02d", static_cast<long long>(ym.year), ym.month);
    months.push_back({{"key", key},
                      {"label", stock::month_label(ym.month)},
                      {"incoming", std::llround(query.real(0))},
                      {"outgoing", std::llround(query.real(1))},
                      {"reserved", std::llround(query.real(2))}});
    query.run();
  }
  return months;
}

json critical(store::Connection& db, const std::string& station_id) {
  json list = json::array();
  // Low items come most short first: available 1 with a minimum of 5 (−4) comes before available 3
  // with a minimum of 4 (−1). At most 50 rows.
  auto query = db.prepare(
      "SELECT s.id, s.title, s.on_hand - s.reserved, s.min_stock FROM stock_items s WHERE s.station_id = ?1 AND " +
      std::string(stock::kLowCondition) + " ORDER BY (s.on_hand - s.reserved) - s.min_stock, s.title LIMIT 50");
  query.bind(1, station_id);
  while (query.step()) {
    list.push_back({{"id", query.text(0)},
                    {"title", query.text(1)},
                    {"available", std::llround(query.real(2))},
                    {"minStock", std::llround(query.real(3))}});
  }
  return list;
}

json latest_movements(store::Connection& db, const std::string& station_id) {
  json list = json::array();
  // Items are joined so movement_json can add item id and title from columns 6 and 7.
  auto query = db.prepare(
      "SELECT m.id, m.kind, m.on_hand_delta, m.reserved_delta, m.note, m.created_at, s.id, s.title "
      "FROM stock_movements m JOIN stock_items s ON s.id = m.item_id WHERE m.station_id = ?1 "
      "ORDER BY m.created_at DESC, m.rowid DESC LIMIT ?2");
  query.bind(1, station_id).bind(2, kLatestMovements);
  while (query.step()) list.push_back(movement_json(query, true));
  return list;
}

json branches(store::Connection& db, const std::string& station_id) {
  json list = json::array();
  // The main branch comes first, then the others by creation time and name.
  auto query = db.prepare("SELECT id, name FROM branches WHERE station_id = ?1 ORDER BY is_main DESC, created_at, name");
  query.bind(1, station_id);
  while (query.step()) list.push_back({{"id", query.text(0)}, {"name", query.text(1)}});
  return list;
}

// GET /stock/warehouse: one page of the register with the station's figures.
http::Response warehouse(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  std::string q = req.query_param("q").value_or("");
  std::string category = req.query_param("category").value_or("ALL");
  std::string status = req.query_param("status").value_or("ALL");
  // Category and status are checked against fixed lists before any SQL is built from them.
  if (category != "ALL" && !stock::is_category(category)) {
    return http::error_reply(400, "VALIDATION_ERROR", "unknown category");
  }
  static const std::vector<std::string> kStatuses = {"ALL", "AVAILABLE", "LOW", "OUT", "INACTIVE"};
  if (std::find(kStatuses.begin(), kStatuses.end(), status) == kStatuses.end()) {
    return http::error_reply(400, "VALIDATION_ERROR", "unknown status");
  }
  json paging = json::object();
  // page and pageSize arrive as text. Each must parse completely as a base-10 integer, so 3x and
  // an empty value are refused before the range checks.
  for (const char* key : {"page", "pageSize"}) {
    if (auto text = req.query_param(key)) {
      char* end = nullptr;
      long long n = std::strtoll(text->c_str(), &end, 10);
      if (text->empty() || *end != '\0') return http::error_reply(400, "VALIDATION_ERROR", std::string(key) + " must be a number");
      paging[key] = n;
    }
  }
  // Range checks run through FieldReader: page 1 to 1,000,000 with default 1, and pageSize 1 to
  // kMaxPageSize with default 50.
  http::FieldReader fields(paging);
  std::int64_t page = fields.integer("page", http::Presence::Optional, 1, 1'000'000).value_or(1);
  std::int64_t page_size = fields.integer("pageSize", http::Presence::Optional, 1, kMaxPageSize).value_or(50);
  if (!fields.ok()) return *fields.error();
  if (q.size() > 400) return http::error_reply(400, "VALIDATION_ERROR", "q is too long");

  // Placeholder numbers are fixed: ?1 station, ?2 search pattern, ?3 category, ?4 limit and ?5
  // offset. bind_filters binds only those that the built condition uses.
  std::string where = "s.station_id = ?1";
  if (!q.empty()) {
    where += " AND (crm_fold(s.sku) LIKE ?2 ESCAPE '\\' OR crm_fold(s.title) LIKE ?2 ESCAPE '\\' "
             "OR crm_fold(s.brand) LIKE ?2 ESCAPE '\\' OR crm_fold(COALESCE(s.barcode, '')) LIKE ?2 ESCAPE '\\')";
  }
  if (category != "ALL") where += " AND s.category = ?3";
  // AVAILABLE requires an active item whose available quantity is above its minimum.
  if (status == "AVAILABLE") where += " AND s.active = 1 AND s.on_hand - s.reserved > s.min_stock";
  if (status == "LOW") where += " AND " + std::string(stock::kLowCondition);
  if (status == "OUT") where += " AND " + std::string(stock::kOutCondition);
  if (status == "INACTIVE") where += " AND s.active = 0";
  // The LIKE pattern from the search terms is matched against folded texts, with backslash as the
  // escape character.
  std::string like = store::search_terms(q).like;

  store::Transaction tx(db, store::TxMode::Deferred);
  auto bind_filters = [&](store::Statement& query) {
    query.bind(1, scope.station_id);
    if (!q.empty()) query.bind(2, like);
    if (category != "ALL") query.bind(3, category);
  };
  auto count_matches = [&] {
    auto query = db.prepare("SELECT COUNT(*) FROM stock_items s WHERE " + where);
    bind_filters(query);
    query.step();
    std::int64_t n = query.integer(0);
    query.run();
    return n;
  };
  // A search folds every item's texts: the page carries the count of matches so they are folded once.
  const bool counted_with_page = !q.empty();
  std::optional<std::int64_t> total;
  // Without a search, the count is a separate query run before the page.
  if (!counted_with_page) total = count_matches();
  json items = json::array();
  {
    // With a search, COUNT(*) OVER () adds the match count to every row of the page as column 17,
    // right after the columns of kItemColumns.
    auto query = db.prepare("SELECT " + std::string(stock::kItemColumns) +
                            (counted_with_page ? ", COUNT(*) OVER ()" : "") + " FROM stock_items s WHERE " + where +
                            " ORDER BY s.title, s.sku LIMIT ?4 OFFSET ?5");
    bind_filters(query);
    // The offset follows from the page: page 3 of 50 skips 100 rows.
    query.bind(4, page_size).bind(5, (page - 1) * page_size);
    while (query.step()) {
      if (!total) total = query.integer(17);
      items.push_back(stock::item_json(query));
    }
  }
  // An empty page carries no count. On page 1 that means there are no matches; on a later page the
  // count is queried separately.
  if (!total) total = page == 1 ? 0 : count_matches();
  json out = {{"items", items},
              {"total", *total},
              {"page", page},
              {"pageSize", page_size},
              {"metrics", metrics(db, scope.station_id)},
              {"turnover", turnover(db, scope.station_id)},
              {"critical", critical(db, scope.station_id)},
              {"movements", latest_movements(db, scope.station_id)},
              {"branches", branches(db, scope.station_id)}};
  tx.commit();
  return http::json_reply(200, out);
}

http::Response item_not_found() { return http::error_reply(404, "STOCK_ITEM_NOT_FOUND"); }

// GET /stock/warehouse/items/:id
http::Response one_item(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // Item, purchases and movements are read in one transaction.
  store::Transaction tx(db, store::TxMode::Deferred);
  json item;
  {
    auto query = db.prepare("SELECT " + std::string(stock::kItemColumns) +
                            ", b.id, b.name FROM stock_items s LEFT JOIN branches b ON b.id = s.branch_id "
                            "WHERE s.id = ?1 AND s.station_id = ?2");
    query.bind(1, req.params.at("id")).bind(2, scope.station_id);
    if (!query.step()) return item_not_found();
    item = stock::item_json(query);
    // Columns 17 and 18 are the LEFT JOINed branch; an item without a branch gets null.
    item["branch"] = query.is_null(17) ? json(nullptr) : json{{"id", query.text(17)}, {"name", query.text(18)}};
    query.run();
  }
  json purchases = json::array();
  {
    // Returns the 20 newest purchase-order lines of the item at this station. The inner join with
    // suppliers leaves out orders without one, and quantities go out as reals.
    auto query = db.prepare(
        "SELECT p.id, p.number, p.status, p.created_at, sp.name, l.quantity, l.received_qty, l.unit_cost_rub "
        "FROM purchase_order_lines l JOIN purchase_orders p ON p.id = l.purchase_order_id "
        "JOIN suppliers sp ON sp.id = p.supplier_id WHERE l.item_id = ?1 AND p.station_id = ?2 "
        "ORDER BY p.created_at DESC LIMIT 20");
    query.bind(1, req.params.at("id")).bind(2, scope.station_id);
    while (query.step()) {
      purchases.push_back({{"id", query.text(0)},
                           {"number", query.text(1)},
                           {"status", query.text(2)},
                           {"createdAt", core::iso_moscow(query.integer(3))},
                           {"supplierName", query.text(4)},
                           {"quantity", query.real(5)},
                           {"receivedQty", query.real(6)},
                           {"unitCostRub", query.integer(7)}});
    }
  }
  json movements = json::array();
  {
    auto query = db.prepare(
        "SELECT id, kind, on_hand_delta, reserved_delta, note, created_at FROM stock_movements "
        "WHERE item_id = ?1 AND station_id = ?2 ORDER BY created_at DESC, rowid DESC LIMIT ?3");
    query.bind(1, req.params.at("id")).bind(2, scope.station_id).bind(3, kLatestMovements);
    while (query.step()) movements.push_back(movement_json(query, false));
  }
  tx.commit();
  return http::json_reply(200, {{"item", item}, {"purchases", purchases}, {"movements", movements}});
}

// GET /stock/lookup?code: an exact barcode or SKU (SKU without regard to case).
http::Response lookup(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // The query parameter is wrapped in JSON so FieldReader applies its length rule: 2 to 64
  // characters.
  json given = {{"code", req.query_param("code").value_or("")}};
  http::FieldReader fields(given);
  auto code = fields.text("code", http::Presence::Required, 64, 2);
  if (!fields.ok()) return *fields.error();
  // A barcode match ranks before a SKU match, then active items before inactive ones; only the
  // first row is returned.
  auto query = db.prepare(
      "SELECT s.id, s.sku, s.title, s.location_code FROM stock_items s WHERE s.station_id = ?1 AND (s.barcode = ?2 OR "
      "crm_fold(s.sku) = crm_fold(?2)) ORDER BY s.barcode = ?2 DESC, s.active DESC LIMIT 1");
  query.bind(1, scope.station_id).bind(2, *code);
  if (!query.step()) return item_not_found();
  json item = {{"id", query.text(0)}, {"sku", query.text(1)}, {"title", query.text(2)}, {"locationCode", query.text(3)}};
  query.run();
  return http::json_reply(200, {{"item", item}});
}

// The validated item form. Brand, barcode, location and branch are absent when not sent or empty.
struct ItemFields {
  std::string sku;
  std::string title;
  std::optional<std::string> brand;
  std::string category;
  std::string unit;
  std::optional<std::string> barcode;
  std::optional<std::string> location_code;
  std::optional<std::string> branch_id;
  std::int64_t purchase_rub = 0;
  std::int64_t sale_rub = 0;
  std::int64_t min_stock = 0;
};

std::optional<std::string> nonempty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

// Every refusal of the item form is 400 BAD_STOCK_ITEM with a message.
http::Response bad_item(std::string_view message) { return http::error_reply(400, "BAD_STOCK_ITEM", message); }

// The item form; every problem is BAD_STOCK_ITEM so the screen shows one message for it.
kcrm::Result<ItemFields, http::Response> read_item(const json& body, bool with_branch) {
  using Refusal = kcrm::Failure<http::Response>;
  http::FieldReader fields(body);
  ItemFields out;
  auto sku = fields.text("sku", http::Presence::Required, 64, 2);
  auto title = fields.text("title", http::Presence::Required, 300, 2);
  auto brand = fields.text("brand", http::Presence::Optional, 120);
  auto category = fields.text("category", http::Presence::Required, 40, 1);
  auto unit = fields.text("unit", http::Presence::Optional, 20, 1);  // pieces when not given
  auto barcode = fields.text("barcode", http::Presence::Optional, 64);
  auto location = fields.text("locationCode", http::Presence::Optional, 40);
  // With with_branch false, as in PATCH, the branch is never read, so an edit cannot move the item
  // to another branch.
  auto branch = with_branch ? fields.text("branchId", http::Presence::Optional, 100) : std::nullopt;
  auto purchase = fields.integer("purchaseRub", http::Presence::Required, 0, kMaxPriceRub);
  auto sale = fields.integer("saleRub", http::Presence::Required, 0, kMaxPriceRub);
  auto min_stock = fields.integer("minStock", http::Presence::Required, 0, kMaxMinStock);
  if (!fields.ok()) {
    // The reader's own error reply is parsed only to take its message into BAD_STOCK_ITEM. Parsing
    // without exceptions means a body that is not a JSON object gives an empty message.
    json detail = json::parse(fields.error()->body, nullptr, false);
    return Refusal{bad_item(detail.is_object() ? detail.value("message", "") : "")};
  }
  if (!stock::is_category(*category)) return Refusal{bad_item("unknown category")};
  out.barcode = nonempty(barcode);
  // The length check runs after an empty barcode has become absent: an empty barcode clears it,
  // while 1 to 3 characters are refused.
  if (out.barcode && (out.barcode->size() < 4 || out.barcode->size() > 64)) {
    return Refusal{bad_item("barcode must be 4 to 64 characters")};
  }
  out.sku = *sku;
  out.title = *title;
  out.brand = nonempty(brand);
  out.category = *category;
  // An item without a unit gets pieces.
  out.unit = unit.value_or("шт");
  out.location_code = nonempty(location);
  out.branch_id = nonempty(branch);
  out.purchase_rub = *purchase;
  out.sale_rub = *sale;
  out.min_stock = *min_stock;
  return out;
}

// SKU and barcode are each unique within the station (SKU regardless of case).
bool taken(store::Connection& db, const std::string& station_id, const ItemFields& item, const std::string& except_id) {
  // id <> except_id leaves the edited item out of its own check. The ?4 IS NOT NULL test means an
  // item without a barcode is checked by SKU alone.
  auto query = db.prepare(
      "SELECT 1 FROM stock_items WHERE station_id = ?1 AND id <> ?2 AND (crm_fold(sku) = crm_fold(?3) "
      "OR (?4 IS NOT NULL AND barcode = ?4)) LIMIT 1");
  query.bind(1, station_id).bind(2, except_id).bind(3, item.sku).bind(4, item.barcode);
  return query.has_row();
}

http::Response duplicate() { return http::error_reply(409, "SKU_ALREADY_EXISTS"); }

// Reads the written row back inside the caller's transaction, so the reply shows the stored
// values.
json item_reply(store::Connection& db, const std::string& station_id, const std::string& id) {
  auto query = db.prepare("SELECT " + std::string(stock::kItemColumns) + " FROM stock_items s WHERE s.id = ?1 AND s.station_id = ?2");
  query.bind(1, id).bind(2, station_id);
  query.step();
  json item = stock::item_json(query);
  query.run();
  return {{"item", item}};
}

// POST /stock/items
http::Response create_item(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto item = read_item(body, true);
  if (!item) return item.error();
  // The branch check, the uniqueness check and the insert all run under the write lock of an
  // immediate transaction. Two creates with the same SKU therefore cannot both pass taken.
  store::Transaction tx(db, store::TxMode::Immediate);
  if (item->branch_id) {
    auto branch = db.prepare("SELECT 1 FROM branches WHERE id = ?1 AND station_id = ?2");
    branch.bind(1, *item->branch_id).bind(2, scope.station_id);
    if (!branch.has_row()) return bad_item("unknown branch");
  }
  if (taken(db, scope.station_id, *item, "")) return duplicate();
  std::string id = core::new_uuid();
  std::int64_t now = core::now_ms();
  // Brand and location code are stored as empty text when absent, barcode and branch as NULL. ?14
  // fills both created_at and updated_at, and min_stock is bound as a real.
  db.prepare(
        "INSERT INTO stock_items (id, station_id, branch_id, sku, title, brand, category, barcode, location_code, unit, "
        "purchase_rub, sale_rub, min_stock, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?14)")
      .bind(1, id)
      .bind(2, scope.station_id)
      .bind(3, item->branch_id)
      .bind(4, item->sku)
      .bind(5, item->title)
      .bind(6, item->brand.value_or(""))
      .bind(7, item->category)
      .bind(8, item->barcode)
      .bind(9, item->location_code.value_or(""))
      .bind(10, item->unit)
      .bind(11, item->purchase_rub)
      .bind(12, item->sale_rub)
      .bind(13, static_cast<double>(item->min_stock))
      .bind(14, now)
      .run();
  json out = item_reply(db, scope.station_id, id);
  tx.commit();
  return http::json_reply(201, out);
}

// PATCH /stock/items/:id: the item form without the branch; `active` may switch an item off or on.
http::Response patch_item(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // A body holding only barcode goes to patch_item_barcode, so the rules of the full form do not
  // apply to it.
  if (body.size() == 1 && body.contains("barcode")) return patch_item_barcode(call);
  auto item = read_item(body, false);
  if (!item) return item.error();
  http::FieldReader fields(body);
  // active is read separately from the form; when it is absent, the item keeps its current value.
  auto active = fields.boolean("active", http::Presence::Optional);
  if (!fields.ok()) return bad_item("active must be true or false");
  store::Transaction tx(db, store::TxMode::Immediate);
  const std::string& id = req.params.at("id");
  // Existence is checked before uniqueness, so an unknown id answers 404 rather than 409.
  auto head = stock::find_item(db, scope.station_id, id);
  if (!head) return item_not_found();
  if (taken(db, scope.station_id, *item, id)) return duplicate();
  // Every form field is overwritten. branch_id is not in the SET, so the branch stays as it was.
  db.prepare(
        "UPDATE stock_items SET sku = ?3, title = ?4, brand = ?5, category = ?6, barcode = ?7, location_code = ?8, "
        "unit = ?9, purchase_rub = ?10, sale_rub = ?11, min_stock = ?12, active = ?13, updated_at = ?14 "
        "WHERE id = ?1 AND station_id = ?2")
      .bind(1, id)
      .bind(2, scope.station_id)
      .bind(3, item->sku)
      .bind(4, item->title)
      .bind(5, item->brand.value_or(""))
      .bind(6, item->category)
      .bind(7, item->barcode)
      .bind(8, item->location_code.value_or(""))
      .bind(9, item->unit)
      .bind(10, item->purchase_rub)
      .bind(11, item->sale_rub)
      .bind(12, static_cast<double>(item->min_stock))
      .bind(13, active.value_or(head->active))
      .bind(14, core::now_ms())
      .run();
  json out = item_reply(db, scope.station_id, id);
  tx.commit();
  return http::json_reply(200, out);
}

// POST /stock/warehouse/items/:id/photo (multipart, one file `photo`).
http::Response upload_photo(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // The route passes Body::None because the multipart body is parsed here.
  auto parts = http::parse_multipart(req);
  if (!parts) return parts.error();
  const http::FormPart* photo = http::find_part(*parts, "photo");
  // The part named photo must carry a file name; a plain text field is refused.
  if (!photo || !photo->file_name) return http::error_reply(400, "PHOTO_REQUIRED");
  store::Transaction tx(db, store::TxMode::Immediate);
  // The item is checked before the image is stored.
  if (!stock::find_item(db, scope.station_id, req.params.at("id"))) return item_not_found();
  auto stored = orders::store_image(ctx, scope.station_id, *photo, kMaxPhotoBytes, "PHOTO_TOO_LARGE");
  if (!stored) return stored.error();
  db.prepare("UPDATE stock_items SET image_file_name = ?3, image_media_type = ?4, updated_at = ?5 WHERE id = ?1 AND station_id = ?2")
      .bind(1, req.params.at("id"))
      .bind(2, scope.station_id)
      .bind(3, stored->file_name)
      .bind(4, stored->media_type)
      .bind(5, core::now_ms())
      .run();
  tx.commit();
  // keep() is called only after the commit, so a return before that point never reaches it.
  stored->file.keep();
  // imageFileName is the fixed text photo, not the stored file name.
  return http::json_reply(200, {{"ok", true}, {"imageFileName", "photo"}});
}

http::Response photo(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // Only an item with both image columns set yields a row; the query is then handed to
  // serve_found_image.
  auto query = db.prepare(
      "SELECT image_file_name, image_media_type FROM stock_items WHERE id = ?1 AND station_id = ?2 "
      "AND image_file_name IS NOT NULL AND image_media_type IS NOT NULL");
  query.bind(1, req.params.at("id")).bind(2, scope.station_id);
  return orders::serve_found_image(ctx, query);
}

}  // namespace

// Every route needs the Stock capability. The photo upload uses Body::None because its handler
// reads the multipart body itself.
void register_stock_item_routes(http::Router& router, ApiContext& ctx) {
  router.get("/partner/native-crm/stock", station_route(ctx, http::Capability::Stock, Body::None, all_items));
  router.get("/partner/native-crm/stock/warehouse", station_route(ctx, http::Capability::Stock, Body::None, warehouse));
  router.get("/partner/native-crm/stock/warehouse/items/:id", station_route(ctx, http::Capability::Stock, Body::None, one_item));
  router.get("/partner/native-crm/stock/warehouse/items/:id/photo", station_route(ctx, http::Capability::Stock, Body::None, photo));
  router.post("/partner/native-crm/stock/warehouse/items/:id/photo", station_route(ctx, http::Capability::Stock, Body::None, upload_photo));
  router.get("/partner/native-crm/stock/lookup", station_route(ctx, http::Capability::Stock, Body::None, lookup));
  router.post("/partner/native-crm/stock/items", station_route(ctx, http::Capability::Stock, Body::JsonObject, create_item));
  router.patch("/partner/native-crm/stock/items/:id", station_route(ctx, http::Capability::Stock, Body::JsonObject, patch_item));
}

}  // namespace crmapi::api
