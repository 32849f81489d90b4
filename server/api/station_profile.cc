// The station's public profile with its work prices and photo, its promotions and its answers to
// reviews. Texts are stored as typed; the pages draw them as text.
#include <functional>

#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/partner_catalogue.h"
#include "api/partner_model.h"
#include "api/uploads.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// 8 × 1024 × 1024 = 8,388,608 bytes, the largest station photo receive_image accepts.
constexpr std::size_t kMaxPhotoBytes = 8 * 1024 * 1024;
// Every one of these keys must appear in a given workSchedule, Monday first. Keys other than these
// are dropped, because only these are copied.
constexpr const char* kDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// Accepts exactly "HH:MM" with zero-padded digits, hours below 24 and minutes below 60. For
// example, "09:30" passes, while "9:30" fails on length and "24:00" fails on range. Because the
// format is fixed, comparing two such strings orders them like times.
bool is_hh_mm(const json& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.size() != 5 || text[2] != ':') return false;
  for (int i : {0, 1, 3, 4}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return std::stoi(text.substr(0, 2)) < 24 && std::stoi(text.substr(3, 2)) < 60;
}

// A list of known codes, or the name of the bad field.
std::optional<json> code_list(const json& body, const char* key, const std::function<bool(std::string_view)>& known) {
  if (!body.contains(key) || body[key].is_null()) return json::array();
  const json& list = body[key];
  if (!list.is_array() || list.size() > 200) return std::nullopt;
  json out = json::array();
  for (const json& item : list) {
    if (!item.is_string() || !known(item.get_ref<const std::string&>())) return std::nullopt;
    if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
  }
  return out;
}

http::Response save_profile(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto name = fields.text("name", http::Presence::Required, 120, 2);
  auto city = fields.text("city", http::Presence::Required, 120, 1);
  auto address = fields.text("address", http::Presence::Required, 300, 1);
  auto description = fields.text("description", http::Presence::Optional, 4000);
  auto phone = fields.text("phone", http::Presence::Optional, 40);
  auto lat = fields.number("lat", http::Presence::Required, -90, 90);
  auto lng = fields.number("lng", http::Presence::Required, -180, 180);
  if (!fields.ok()) return *fields.error();
  // A coordinate of exactly 0 is taken as an address the client failed to geocode, not as a real
  // position.
  if (*lat == 0 || *lng == 0) return http::error_reply(400, "ADDRESS_NOT_GEOCODED");
  // Services are checked against the database through the captured connection; makes and amenities
  // use plain predicates.
  auto services = code_list(body, "serviceIds", [&db](std::string_view id) { return is_known_service(db, id); });
  if (!services) return http::error_reply(400, "VALIDATION_ERROR", "serviceIds");
  auto makes = code_list(body, "makeSlugs", is_known_make);
  if (!makes) return http::error_reply(400, "VALIDATION_ERROR", "makeSlugs");
  auto amenities = code_list(body, "amenityKeys", is_known_amenity);
  if (!amenities) return http::error_reply(400, "VALIDATION_ERROR", "amenityKeys");
  // Checked after duplicates are removed. At least one service and one make are required, while
  // amenities may be empty.
  if (services->empty() || makes->empty()) return http::error_reply(400, "SERVICES_AND_MAKES_REQUIRED");
  json schedule = json::object();
  // workSchedule is optional. Once given, all seven days must be present and valid, or the whole
  // save fails with the bad day named.
  if (body.contains("workSchedule") && !body["workSchedule"].is_null()) {
    const json& given = body["workSchedule"];
    if (!given.is_object()) return http::error_reply(400, "VALIDATION_ERROR", "workSchedule");
    for (const char* day : kDays) {
      if (!given.contains(day)) return http::error_reply(400, "VALIDATION_ERROR", std::string("workSchedule.") + day);
      const json& d = given[day];
      if (!d.is_object() || !d.contains("enabled") || !d["enabled"].is_boolean() || !is_hh_mm(d.value("from", json())) ||
          !is_hh_mm(d.value("to", json()))) {
        return http::error_reply(400, "VALIDATION_ERROR", std::string("workSchedule.") + day);
      }
      // An enabled day needs from earlier than to, so "09:00"–"18:00" passes and "18:00"–"09:00"
      // fails. A disabled day still needs well-formed times, but their order is not checked.
      if (d["enabled"].get<bool>() && d["from"].get<std::string>() >= d["to"].get<std::string>()) {
        return http::error_reply(400, "VALIDATION_ERROR", std::string("workSchedule.") + day);
      }
      // Only the three known fields are stored, as a normalised copy.
      schedule[day] = {{"enabled", d["enabled"]}, {"from", d["from"]}, {"to", d["to"]}};
    }
  }
  store::Transaction tx(db, store::TxMode::Immediate);
  // An upsert keyed by station_id creates the profile on the first save and replaces every listed
  // column afterwards. The lists are stored as JSON text. An empty schedule, which means none was
  // given, is stored as NULL.
  db.prepare(
        "INSERT INTO partner_accounts (station_id, name, city, address, description, phone, lat, lng, service_ids, "
        "make_slugs, amenity_keys, work_schedule, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
        "ON CONFLICT (station_id) DO UPDATE SET name = excluded.name, city = excluded.city, address = excluded.address, "
        "description = excluded.description, phone = excluded.phone, lat = excluded.lat, lng = excluded.lng, "
        "service_ids = excluded.service_ids, make_slugs = excluded.make_slugs, amenity_keys = excluded.amenity_keys, "
        "work_schedule = excluded.work_schedule, updated_at = excluded.updated_at")
      .bind(1, scope.station_id).bind(2, *name).bind(3, *city).bind(4, *address).bind(5, description.value_or(""))
      .bind(6, phone.value_or("")).bind(7, *lat).bind(8, *lng).bind(9, services->dump()).bind(10, makes->dump())
      .bind(11, amenities->dump()).bind(12, schedule.empty() ? std::optional<std::string>() : schedule.dump())
      .bind(13, core::now_ms())
      .run();
  // The row exists because it was written just above in the same transaction.
  json out = *load_partner_account(db, scope.station_id);
  tx.commit();
  return http::json_reply(200, out);
}

json prices_json(store::Connection& db, const std::string& station_id) {
  json out = json::array();
  auto query = db.prepare(
      "SELECT subcategory_id, price_rub FROM partner_service_prices WHERE station_id = ?1 ORDER BY subcategory_id");
  query.bind(1, station_id);
  while (query.step()) {
    // A NULL price_rub is reported as null; it is a listed work without a price.
    out.push_back({{"subcategoryId", query.text(0)}, {"priceRub", query.is_null(1) ? json(nullptr) : json(query.integer(1))}});
  }
  return out;
}

http::Response get_prices(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  return http::json_reply(200, prices_json(db, scope.station_id));
}

// The saved list replaces the station's whole price list.
http::Response save_prices(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // All items are checked before any write, so one bad item leaves the current price list
  // untouched.
  if (!body.contains("items") || !body["items"].is_array() || body["items"].size() > 500) {
    return http::error_reply(400, "VALIDATION_ERROR", "items");
  }
  std::vector<std::pair<std::string, std::optional<std::int64_t>>> items;
  for (const json& item : body["items"]) {
    if (!item.is_object()) return http::error_reply(400, "VALIDATION_ERROR", "items");
    http::FieldReader fields(item);
    auto sub = fields.text("subcategoryId", http::Presence::Required, 80, 1);
    // The price may be left out, which stores NULL; otherwise it must be a whole number from 0 to
    // 10,000,000 roubles.
    auto price = fields.integer("priceRub", http::Presence::Optional, 0, 10'000'000);
    if (!fields.ok()) return *fields.error();
    if (!is_known_subcategory(db, *sub)) return http::error_reply(400, "UNKNOWN_SUBCATEGORY", *sub);
    items.emplace_back(*sub, price);
  }
  store::Transaction tx(db, store::TxMode::Immediate);
  // The whole list is deleted and then rebuilt. The ON CONFLICT handles a subcategory repeated in
  // one request, so the last entry wins: [{A,100},{A,200}] leaves one row, A = 200.
  db.prepare("DELETE FROM partner_service_prices WHERE station_id = ?1").bind(1, scope.station_id).run();
  for (const auto& [sub, price] : items) {
    db.prepare(
          "INSERT INTO partner_service_prices (station_id, subcategory_id, price_rub) VALUES (?1, ?2, ?3) "
          "ON CONFLICT (station_id, subcategory_id) DO UPDATE SET price_rub = excluded.price_rub")
        .bind(1, scope.station_id).bind(2, sub).bind(3, price).run();
  }
  json out = prices_json(db, scope.station_id);
  tx.commit();
  return http::json_reply(200, out);
}

http::Response upload_photo(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // The image is received and checked before the transaction is opened.
  auto image = receive_image(req, ctx.settings().uploads_dir, "image", "stations", kMaxPhotoBytes);
  if (!image) return image.error();
  store::Transaction tx(db, store::TxMode::Immediate);
  // A photo can only be added to a profile that save_profile has already created.
  if (!load_partner_account(db, scope.station_id)) return http::error_reply(404, "PARTNER_ACCOUNT_NOT_FOUND");
  db.prepare("UPDATE partner_accounts SET image_path = ?2, updated_at = ?3 WHERE station_id = ?1")
      .bind(1, scope.station_id).bind(2, image->path).bind(3, core::now_ms()).run();
  json out = *load_partner_account(db, scope.station_id);
  tx.commit();
  // keep() is reached only after the commit, so no early return gets this far.
  image->file.keep();
  return http::json_reply(200, out);
}

// Reads columns by position in the order of kPromotionColumns; NULL texts and dates become JSON
// null.
json promotion_json(const store::Statement& row) {
  return {{"id", row.text(0)},
          {"title", row.text(1)},
          {"discountText", row.is_null(2) ? json(nullptr) : json(row.text(2))},
          {"description", row.is_null(3) ? json(nullptr) : json(row.text(3))},
          {"startAt", row.is_null(4) ? json(nullptr) : json(core::iso_moscow(row.integer(4)))},
          {"endAt", row.is_null(5) ? json(nullptr) : json(core::iso_moscow(row.integer(5)))},
          {"active", row.integer(6) != 0}};
}

constexpr std::string_view kPromotionColumns = "id, title, discount_text, description, start_at, end_at, active";

// Filtered by station, so another station's promotion id looks missing.
std::optional<json> load_promotion(store::Connection& db, const std::string& station_id, const std::string& id) {
  auto query = db.prepare(std::string("SELECT ") + std::string(kPromotionColumns) +
                          " FROM partner_promotions WHERE id = ?1 AND station_id = ?2");
  query.bind(1, id).bind(2, station_id);
  if (!query.step()) return std::nullopt;
  return promotion_json(query);
}

http::Response promotions(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto query = db.prepare(std::string("SELECT ") + std::string(kPromotionColumns) +
                          " FROM partner_promotions WHERE station_id = ?1 ORDER BY created_at DESC, id");
  query.bind(1, scope.station_id);
  json out = json::array();
  while (query.step()) out.push_back(promotion_json(query));
  return http::json_reply(200, out);
}

// An instant or null; nothing (with the field named) when it is neither.
std::optional<std::optional<std::int64_t>> instant_field(const json& body, const char* key) {
  if (!body.contains(key) || body[key].is_null()) return std::optional<std::int64_t>();
  if (!body[key].is_string()) return std::nullopt;
  auto at = core::parse_iso8601(body[key].get<std::string>());
  if (!at) return std::nullopt;
  return std::optional<std::int64_t>(*at);
}

http::Response create_promotion(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto title = fields.text("title", http::Presence::Required, 200, 1);
  auto discount = fields.text("discountText", http::Presence::Optional, 200);
  auto description = fields.text("description", http::Presence::Optional, 2000);
  if (!fields.ok()) return *fields.error();
  auto start = instant_field(body, "startAt");
  if (!start) return http::error_reply(400, "VALIDATION_ERROR", "startAt");
  auto end = instant_field(body, "endAt");
  if (!end) return http::error_reply(400, "VALIDATION_ERROR", "endAt");
  // A range is rejected only when both ends are given and the end is not after the start;
  // open-ended promotions are allowed.
  if (*start && *end && **end <= **start) return http::error_reply(400, "BAD_DATE_RANGE");
  // New promotions always start active.
  std::string id = core::new_uuid();
  store::Transaction tx(db, store::TxMode::Immediate);
  db.prepare(
        "INSERT INTO partner_promotions (id, station_id, title, discount_text, description, start_at, end_at, active, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8)")
      .bind(1, id).bind(2, scope.station_id).bind(3, *title)
      .bind(4, discount && !discount->empty() ? discount : std::nullopt)
      .bind(5, description && !description->empty() ? description : std::nullopt)
      .bind(6, *start).bind(7, *end).bind(8, core::now_ms()).run();
  json out = *load_promotion(db, scope.station_id, id);
  tx.commit();
  return http::json_reply(201, out);
}

http::Response update_promotion(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  // Each field present in the body is updated on its own; absent fields are left as they are.
  auto active = fields.boolean("active", http::Presence::Optional);
  auto title = fields.text("title", http::Presence::Optional, 200, 1);
  auto discount = fields.text("discountText", http::Presence::Optional, 200);
  auto description = fields.text("description", http::Presence::Optional, 2000);
  if (!fields.ok()) return *fields.error();
  const std::string& id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  if (!load_promotion(db, scope.station_id, id)) return http::error_reply(404, "PROMOTION_NOT_FOUND");
  if (active) {
    db.prepare("UPDATE partner_promotions SET active = ?3 WHERE id = ?1 AND station_id = ?2")
        .bind(1, id).bind(2, scope.station_id).bind(3, *active).run();
  }
  // A title present in the body but yielding no value is rejected, because a promotion cannot lose
  // its title. Earlier updates in this request are not committed in that case.
  if (body.contains("title")) {
    if (!title) return http::error_reply(400, "VALIDATION_ERROR", "title");
    db.prepare("UPDATE partner_promotions SET title = ?3 WHERE id = ?1 AND station_id = ?2")
        .bind(1, id).bind(2, scope.station_id).bind(3, *title).run();
  }
  // When discountText is present, null or an empty string clears it; when it is absent, it is left
  // alone. The same holds for description below.
  if (body.contains("discountText")) {
    db.prepare("UPDATE partner_promotions SET discount_text = ?3 WHERE id = ?1 AND station_id = ?2")
        .bind(1, id).bind(2, scope.station_id).bind(3, discount && !discount->empty() ? discount : std::nullopt).run();
  }
  if (body.contains("description")) {
    db.prepare("UPDATE partner_promotions SET description = ?3 WHERE id = ?1 AND station_id = ?2")
        .bind(1, id).bind(2, scope.station_id).bind(3, description && !description->empty() ? description : std::nullopt).run();
  }
  json out = *load_promotion(db, scope.station_id, id);
  tx.commit();
  return http::json_reply(200, out);
}

// Deletes without a transaction. No row changed means the id is unknown or belongs to another
// station, and both answer 404.
http::Response delete_promotion(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  db.prepare("DELETE FROM partner_promotions WHERE id = ?1 AND station_id = ?2")
      .bind(1, req.params.at("id")).bind(2, scope.station_id).run();
  if (db.changes() == 0) return http::error_reply(404, "PROMOTION_NOT_FOUND");
  return http::json_reply(200, {{"deleted", true}});
}

// The car comes from the linked marketplace request's stored JSON. The parse is done with
// exceptions off, so a broken or non-object value leaves car as {}. A missing make or model
// becomes "". Each review with a request costs one extra query.
json review_json(store::Connection& db, const store::Statement& row) {
  json car = json::object();
  if (!row.is_null(6)) {
    auto request = db.prepare("SELECT car FROM marketplace_requests WHERE id = ?1");
    request.bind(1, row.text(6));
    if (request.step()) {
      json parsed = json::parse(request.text(0), nullptr, false);
      if (parsed.is_object()) car = {{"make", parsed.value("make", "")}, {"model", parsed.value("model", "")}};
    }
  }
  return {{"id", row.text(0)},
          {"user", {{"name", row.text(1)}}},
          {"rating", row.real(2)},
          {"text", row.text(3)},
          {"replyText", row.is_null(4) ? json(nullptr) : json(row.text(4))},
          {"repliedAt", row.is_null(5) ? json(nullptr) : json(core::iso_moscow(row.integer(5)))},
          {"request", {{"car", car}}},
          {"createdAt", core::iso_moscow(row.integer(7))}};
}

constexpr std::string_view kReviewColumns = "id, author_name, rating, text, reply_text, replied_at, request_id, created_at";

http::Response reviews(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto query = db.prepare(std::string("SELECT ") + std::string(kReviewColumns) +
                          " FROM partner_reviews WHERE station_id = ?1 ORDER BY created_at DESC, id");
  query.bind(1, scope.station_id);
  json out = json::array();
  while (query.step()) out.push_back(review_json(db, query));
  return http::json_reply(200, out);
}

http::Response reply_review(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto text = fields.text("text", http::Presence::Required, 2000);
  if (!fields.ok()) return *fields.error();
  std::size_t characters = 0;
  // Counts UTF-8 characters by counting every byte that is not a continuation byte (10xxxxxx).
  // "Да" is four bytes but two characters, so it passes; a single "!" counts 1 and is rejected.
  for (char c : *text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  if (characters < 2) {
    return http::error_reply(400, "REPLY_TOO_SHORT");
  }
  const std::string& id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  db.prepare("UPDATE partner_reviews SET reply_text = ?3, replied_at = ?4 WHERE id = ?1 AND station_id = ?2")
      .bind(1, id).bind(2, scope.station_id).bind(3, *text).bind(4, core::now_ms()).run();
  // The update matches on id and station together. No changed row means the review is missing or
  // belongs to another station.
  if (db.changes() == 0) return http::error_reply(404, "REVIEW_NOT_FOUND");
  // The row was just matched by id and station, so reading it back by id alone finds it.
  auto query = db.prepare(std::string("SELECT ") + std::string(kReviewColumns) + " FROM partner_reviews WHERE id = ?1");
  query.bind(1, id);
  query.step();
  json out = review_json(db, query);
  query.run();
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

// Every route here needs the Marketplace capability.
void register_station_profile_routes(http::Router& router, ApiContext& ctx) {
  using http::Capability;
  router.put("/partner/profile", station_route(ctx, Capability::Marketplace, Body::JsonObject, save_profile));
  router.post("/partner/profile/image", station_route(ctx, Capability::Marketplace, Body::None, upload_photo));
  router.get("/partner/service-prices", station_route(ctx, Capability::Marketplace, Body::None, get_prices));
  router.put("/partner/service-prices", station_route(ctx, Capability::Marketplace, Body::JsonObject, save_prices));
  router.get("/partner/promotions", station_route(ctx, Capability::Marketplace, Body::None, promotions));
  router.post("/partner/promotions", station_route(ctx, Capability::Marketplace, Body::JsonObject, create_promotion));
  router.patch("/partner/promotions/:id", station_route(ctx, Capability::Marketplace, Body::JsonObject, update_promotion));
  router.del("/partner/promotions/:id", station_route(ctx, Capability::Marketplace, Body::None, delete_promotion));
  router.get("/partner/reviews", station_route(ctx, Capability::Marketplace, Body::None, reviews));
  router.patch("/partner/reviews/:id/reply", station_route(ctx, Capability::Marketplace, Body::JsonObject, reply_review));
}

}  // namespace crmapi::api
