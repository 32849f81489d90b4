// The parts catalogue: the import status of the index, vehicle modifications found by words, the parts
// a modification has confirmed fitment for, and parts with their cross numbers found by number.
#include <nlohmann/json.hpp>

#include "api/catalogue_numbers.h"
#include "api/stock_routes.h"
#include "http/json_body.h"
#include "store/text_fold.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

const std::string kBase = "/partner/native-crm/parts-catalog";
// Page size; the query asks for one extra row to learn whether another page exists.
constexpr std::int64_t kVehiclePage = 20;
// Words past the sixth are ignored.
constexpr std::size_t kMaxWords = 6;
// Caps on the parts and cross rows one number search returns.
constexpr int kMaxParts = 100;
constexpr int kMaxCrosses = 200;

// NULL columns become JSON null instead of empty text or zero.
json opt_text(const store::Statement& row, int column) { return row.is_null(column) ? json(nullptr) : json(row.text(column)); }
json opt_number(const store::Statement& row, int column) {
  return row.is_null(column) ? json(nullptr) : json(row.integer(column));
}

// Reports the newest import job by id; the subquery in column 6 counts all jobs and is returned as
// passes. With no job the counts stay zero and the job carries only a message and no finishedAt.
http::Response status(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  json job = nullptr;
  json counts = {{"vehicles", 0}, {"verifiedFitments", 0}, {"crossReferences", 0}};
  auto query = db.prepare(
      "SELECT status, scanned, vehicles, verified_fitments, cross_references, finished_at, "
      "(SELECT COUNT(*) FROM catalog_import_jobs) FROM catalog_import_jobs ORDER BY id DESC LIMIT 1");
  if (query.step()) {
    job = {{"status", query.text(0)}, {"scanned", query.integer(1)}, {"passes", query.integer(6)},
           {"finishedAt", query.integer(5)}};
    counts = {{"vehicles", query.integer(2)}, {"verifiedFitments", query.integer(3)}, {"crossReferences", query.integer(4)}};
    query.run();
  } else {
    job = {{"status", "Каталог ещё не импортирован"}, {"scanned", 0}, {"passes", 0}};
  }
  return http::json_reply(200, {{"counts", counts}, {"job", job}});
}

json vehicle_json(const store::Statement& row) {
  return {{"id", row.text(0)},           {"makeName", row.text(1)},        {"modelName", row.text(2)},
          {"generationTitle", row.text(3)}, {"trimName", row.text(4)},       {"yearFrom", opt_number(row, 5)},
          {"yearTo", opt_number(row, 6)},   {"engineCode", opt_text(row, 7)}, {"powerHp", opt_number(row, 8)},
          {"fuel", opt_text(row, 9)},       {"market", opt_text(row, 10)},    {"imagePath", opt_text(row, 11)}};
}

// Column order must match the indices vehicle_json reads.
constexpr std::string_view kVehicleColumns =
    "id, make_name, model_name, generation_title, trim_name, year_from, year_to, engine_code, power_hp, fuel, market, "
    "image_path";

// Every word of the query must occur in the modification's make, model, generation, trim, engine or fuel.
http::Response vehicles(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // Query parameters are gathered into a JSON object so FieldReader checks them as it would a
  // body; page is parsed as JSON without exceptions, so "3" becomes the number 3.
  json given = {{"q", req.query_param("q").value_or("")}};
  if (auto page = req.query_param("page")) given["page"] = json::parse(*page, nullptr, false);
  http::FieldReader fields(given);
  auto q = fields.text("q", http::Presence::Required, 100, 2);
  auto page = fields.integer("page", http::Presence::Optional, 1, 10'000);
  if (!fields.ok()) return *fields.error();
  std::vector<std::string> words;
  // Folded the same way as the search_text written at import, so LIKE compares like forms.
  std::string folded = store::fold_text(*q);
  // Splits on single spaces; runs of spaces give empty pieces that end > at skips, so "  ford
  // focus" yields "ford" and "focus".
  for (std::size_t at = 0; at < folded.size() && words.size() < kMaxWords;) {
    std::size_t end = folded.find(' ', at);
    if (end == std::string::npos) end = folded.size();
    if (end > at) words.push_back(folded.substr(at, end - at));
    at = end + 1;
  }
  // WHERE 1 = 1 lets each word append an AND; if no word remains, no filter is added and all
  // vehicles are paged.
  std::string sql = "SELECT " + std::string(kVehicleColumns) + " FROM catalog_vehicles WHERE 1 = 1";
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Each word gets its own placeholder, and ESCAPE makes the backslashes from escape_like keep %
    // and _ literal.
    sql += " AND search_text LIKE ?" + std::to_string(i + 1) + " ESCAPE '\\'";
  }
  // Limit and offset take the two numbers after the words: with two words they are ?3 and ?4.
  const int limit_at = static_cast<int>(words.size()) + 1;
  sql += " ORDER BY make_name, model_name, year_from, id LIMIT ?" + std::to_string(limit_at) + " OFFSET ?" +
         std::to_string(limit_at + 1);
  auto query = db.prepare(sql);
  for (std::size_t i = 0; i < words.size(); ++i) query.bind(static_cast<int>(i + 1), "%" + store::escape_like(words[i]) + "%");
  // Page 3 binds limit 21 and offset 40.
  query.bind(limit_at, kVehiclePage + 1).bind(limit_at + 1, (page.value_or(1) - 1) * kVehiclePage);
  json items = json::array();
  while (query.step()) items.push_back(vehicle_json(query));
  bool more = static_cast<std::int64_t>(items.size()) > kVehiclePage;
  // The extra row only signals more and is dropped.
  if (more) items.erase(items.end() - 1);
  return http::json_reply(200, {{"items", items}, {"more", more}, {"page", page.value_or(1)}});
}

json part_json(const store::Statement& row) {
  return {{"id", row.text(0)},         {"brand", row.text(1)},    {"number", row.text(2)}, {"title", opt_text(row, 3)},
          {"sourceName", row.text(4)}, {"partType", row.text(5)}, {"verified", row.integer(6) != 0}};
}

constexpr std::string_view kPartColumns = "p.id, p.brand, p.number, p.title, p.source_name, p.part_type, p.verified";

// Only fitments the source has confirmed.
http::Response vehicle_parts(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // The existence check and the fitment read run in one transaction.
  store::Transaction tx(db, store::TxMode::Deferred);
  auto vehicle = db.prepare("SELECT 1 FROM catalog_vehicles WHERE id = ?1");
  vehicle.bind(1, req.params.at("id"));
  // A missing vehicle is a 404, while a vehicle without confirmed fitments gives an empty list.
  if (!vehicle.has_row()) return http::error_reply(404, "CATALOG_VEHICLE_NOT_FOUND");
  auto query = db.prepare("SELECT " + std::string(kPartColumns) +
                          " FROM catalog_fitments f JOIN catalog_parts p ON p.id = f.part_id "
                          "WHERE f.vehicle_id = ?1 AND f.confirmed = 1 ORDER BY p.part_type, p.brand, p.number");
  query.bind(1, req.params.at("id"));
  json parts = json::array();
  while (query.step()) parts.push_back(part_json(query));
  tx.commit();
  return http::json_reply(200, {{"parts", parts}});
}

// The smallest text above every text that starts with `prefix`.
std::string prefix_end(std::string prefix) {
  while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF) prefix.pop_back();
  // Trailing 0xFF bytes have no successor and are dropped before the last byte is raised: "AB1"
  // gives "AB2", and "AB\xFF" gives "AC".
  if (!prefix.empty()) prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
  return prefix;
}

// Parts whose number starts with the given one (whole matches first), with the cross numbers of it.
http::Response parts(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  json given = {{"q", req.query_param("q").value_or("")}};
  http::FieldReader fields(given);
  auto q = fields.text("q", http::Presence::Required, 100, 3);
  if (!fields.ok()) return *fields.error();
  std::string key = catalogue::number_key(*q);
  // The check repeats on the normalised key, which can be shorter than the text typed.
  if (key.size() < 3) return http::error_reply(400, "VALIDATION_ERROR", "q: at least 3 characters of the number");
  store::Transaction tx(db, store::TxMode::Deferred);
  json items = json::array();
  {
    auto query = db.prepare("SELECT " + std::string(kPartColumns) +
                            " FROM catalog_parts p WHERE p.number_key >= ?1 AND p.number_key < ?2 "
                            "ORDER BY p.number_key <> ?1, p.number_key, p.brand_key LIMIT ?3");
    query.bind(1, key).bind(2, prefix_end(key)).bind(3, kMaxParts);
    while (query.step()) items.push_back(part_json(query));
  }
  json analogs = json::array();
  {
    // Crosses match the key exactly on either side, not as a prefix, verified ones first.
    auto query = db.prepare(
        "SELECT original_brand, original_number, alternative_brand, alternative_number, source_name, verified "
        "FROM catalog_crosses WHERE original_key = ?1 OR alternative_key = ?1 "
        "ORDER BY verified DESC, original_brand, alternative_brand, alternative_number LIMIT ?2");
    query.bind(1, key).bind(2, kMaxCrosses);
    while (query.step()) {
      analogs.push_back({{"original", {{"brand", query.text(0)}, {"number", query.text(1)}}},
                         {"alternative", {{"brand", query.text(2)}, {"number", query.text(3)}}},
                         {"sourceName", query.text(4)},
                         {"verified", query.integer(5) != 0}});
    }
  }
  tx.commit();
  return http::json_reply(200, {{"items", items}, {"analogs", analogs}});
}

}  // namespace

void register_catalogue_routes(http::Router& router, ApiContext& ctx) {
  // All four routes are GETs that need the Stock capability and take no body.
  router.get(kBase + "/status", station_route(ctx, http::Capability::Stock, Body::None, status));
  router.get(kBase + "/vehicles", station_route(ctx, http::Capability::Stock, Body::None, vehicles));
  router.get(kBase + "/vehicles/:id/parts", station_route(ctx, http::Capability::Stock, Body::None, vehicle_parts));
  router.get(kBase + "/parts", station_route(ctx, http::Capability::Stock, Body::None, parts));
}

}  // namespace crmapi::api
