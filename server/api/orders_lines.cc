// Work order lines, and the marketplace extra works proposed to the client with the lines they become.
#include <cmath>

#include <nlohmann/json.hpp>

#include "api/orders_files.h"
#include "api/orders_model.h"
#include "api/orders_routes.h"
#include "api/stock_model.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"
#include "http/multipart.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Prices are whole roubles up to ten million, quantities may be fractional up to 10000, and
// extra-work photos are limited to 6 MiB.
constexpr std::int64_t kMaxPriceRub = 10'000'000;
constexpr double kMaxQuantity = 10'000;
constexpr std::size_t kMaxExtraWorkPhotoBytes = 6 * 1024 * 1024;

// A whole reply of the changed order, read inside the same transaction.
http::Response order_reply(store::Connection& db, const std::string& station_id, const std::string& order_id, int status) {
  // The dereference relies on the order existing, which each caller has already checked through
  // editable_order in the same transaction.
  return http::json_reply(status, *orders::load_order(db, station_id, order_id));
}

void touch(store::Connection& db, const std::string& order_id) {
  db.prepare("UPDATE work_orders SET updated_at = ?2 WHERE id = ?1").bind(1, order_id).bind(2, core::now_ms()).run();
}

std::int64_t next_sort_order(store::Connection& db, const std::string& order_id) {
  // An order with no lines gets -1 + 1 = 0. With lines at 0 to 4, the next line gets 5.
  auto query = db.prepare("SELECT COALESCE(MAX(sort_order), -1) + 1 FROM work_order_lines WHERE order_id = ?1");
  query.bind(1, order_id);
  query.step();
  std::int64_t next = query.integer(0);
  query.run();
  return next;
}

http::Response add_line(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto kind = fields.code("kind", http::Presence::Required, {"WORK", "PART"});
  auto title = fields.text("title", http::Presence::Required, 300, 1);
  auto price = fields.integer("priceRub", http::Presence::Required, 0, kMaxPriceRub);
  auto cost = fields.integer("costRub", http::Presence::Optional, 0, kMaxPriceRub);
  if (!fields.ok()) return *fields.error();
  // Quantity is read only once the other fields pass. Its range allows 0, so 0 is refused on its
  // own just below, for example 0.5 passes but 0 fails.
  auto quantity = fields.number("quantity", http::Presence::Required, 0, kMaxQuantity);
  if (!fields.ok()) return *fields.error();
  if (*quantity <= 0) return http::error_reply(400, "VALIDATION_ERROR", "quantity must be above 0 and at most 10000");

  store::Transaction tx(db, store::TxMode::Immediate);
  auto order = orders::editable_order(db, scope.station_id, req.params.at("id"));
  if (!order) return order.error();
  db.prepare(
        "INSERT INTO work_order_lines (id, station_id, order_id, kind, title, quantity, price_rub, cost_rub, "
        "sort_order, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
      .bind(1, core::new_uuid())
      .bind(2, scope.station_id)
      .bind(3, order->id)
      .bind(4, *kind)
      .bind(5, *title)
      .bind(6, *quantity)
      .bind(7, *price)
      .bind(8, *kind == "PART" ? cost.value_or(0) : 0)
      .bind(9, next_sort_order(db, order->id))
      .bind(10, core::now_ms())
      .run();
  touch(db, order->id);
  http::Response out = order_reply(db, scope.station_id, order->id, 201);
  tx.commit();
  return out;
}

http::Response delete_line(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Immediate);
  auto order = orders::editable_order(db, scope.station_id, req.params.at("id"));
  if (!order) return order.error();
  auto query = db.prepare(
      "SELECT source_additional_work_id FROM work_order_lines WHERE id = ?1 AND order_id = ?2 AND station_id = ?3");
  query.bind(1, req.params.at("lineId")).bind(2, order->id).bind(3, scope.station_id);
  if (!query.step()) return http::error_reply(404, "LINE_NOT_FOUND");
  // A line with source_additional_work_id came from a work the client approved, and such lines are
  // never deleted here.
  bool approved = !query.is_null(0);
  query.run();
  if (approved) return http::error_reply(409, "LINE_APPROVED_BY_CLIENT", "Lines of approved extra works stay");
  // The line's stock reservation is released first, while the line row still exists, and the row
  // is deleted afterwards.
  stock::release_line_reservation(db, scope.station_id, req.params.at("lineId"), scope.user.id);
  db.prepare("DELETE FROM work_order_lines WHERE id = ?1 AND station_id = ?2")
      .bind(1, req.params.at("lineId"))
      .bind(2, scope.station_id)
      .run();
  touch(db, order->id);
  http::Response out = order_reply(db, scope.station_id, order->id, 200);
  tx.commit();
  return out;
}

// Adds a work line for every approved extra work that has none yet (orders of older requests).
http::Response import_approved(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Immediate);
  auto order = orders::editable_order(db, scope.station_id, req.params.at("id"));
  if (!order) return order.error();
  struct Approved {
    std::string id;
    std::string title;
    std::int64_t price;
  };
  std::vector<Approved> missing;
  {
    auto query = db.prepare(
        "SELECT x.id, x.title, x.price_rub FROM additional_works x WHERE x.order_id = ?1 AND x.station_id = ?2 "
        "AND x.status = 'APPROVED' AND NOT EXISTS (SELECT 1 FROM work_order_lines l "
        "WHERE l.order_id = x.order_id AND l.source_additional_work_id = x.id) ORDER BY x.created_at, x.id");
    query.bind(1, order->id).bind(2, scope.station_id);
    while (query.step()) missing.push_back({query.text(0), query.text(1), query.integer(2)});
  }
  // Imported lines take consecutive sort orders after the existing lines, in the order the
  // approved works were created.
  std::int64_t sort = next_sort_order(db, order->id);
  std::int64_t now = core::now_ms();
  for (const Approved& work : missing) {
    // Each approved work becomes one WORK line with quantity 1, cost 0, the work's title and
    // price, and a link back to the work.
    db.prepare(
          "INSERT INTO work_order_lines (id, station_id, order_id, kind, title, quantity, price_rub, cost_rub, "
          "sort_order, source_additional_work_id, created_at) VALUES (?1, ?2, ?3, 'WORK', ?4, 1, ?5, 0, ?6, ?7, ?8)")
        .bind(1, core::new_uuid())
        .bind(2, scope.station_id)
        .bind(3, order->id)
        .bind(4, work.title)
        .bind(5, work.price)
        .bind(6, sort++)
        .bind(7, work.id)
        .bind(8, now)
        .run();
  }
  // The order's updated_at moves only when at least one line was added.
  if (!missing.empty()) touch(db, order->id);
  http::Response out = order_reply(db, scope.station_id, order->id, 200);
  tx.commit();
  return out;
}

// A proposal of an extra work for the client of a marketplace request; only while the request is
// in progress and its work order is not final.
http::Response propose_extra_work(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto parts = http::parse_multipart(req);
  if (!parts) return parts.error();
  const http::FormPart* photo_part = http::find_part(*parts, "photo");
  http::FieldReader reader(*parts);
  auto title = reader.text("title", http::Presence::Required, 200, 2);
  auto price = reader.integer("priceRub", http::Presence::Required, 1, kMaxPriceRub);
  auto comment = reader.text("comment", http::Presence::Optional, 1000);
  if (!reader.ok()) return *reader.error();

  store::Transaction tx(db, store::TxMode::Immediate);
  std::string order_id;
  {
    // If several orders serve the same request, the most recently created one is used.
    auto query = db.prepare(
        "SELECT id FROM work_orders WHERE request_id = ?1 AND station_id = ?2 ORDER BY created_at DESC LIMIT 1");
    query.bind(1, req.params.at("requestId")).bind(2, scope.station_id);
    if (!query.step()) return http::error_reply(404, "REQUEST_NOT_FOUND");
    order_id = query.text(0);
    query.run();
  }
  auto order = orders::editable_order(db, scope.station_id, order_id);
  if (!order) return order.error();
  // A null request_status counts as not in progress.
  if (order->request_status.value_or("") != "IN_PROGRESS") return http::error_reply(409, "REQUEST_NOT_IN_PROGRESS");

  std::optional<orders::StoredImage> photo;
  // An empty photo part is treated as no photo, so IMAGE_EMPTY never comes from this route.
  if (photo_part && !photo_part->data.empty()) {
    // The file is written before the row is inserted. keep() is called only after commit, as
    // StoredImage asks.
    auto stored = orders::store_image(ctx, scope.station_id, *photo_part, kMaxExtraWorkPhotoBytes, "PHOTO_TOO_LARGE");
    if (!stored) return stored.error();
    photo.emplace(std::move(*stored));
  }
  db.prepare(
        "INSERT INTO additional_works (id, station_id, order_id, request_id, title, price_rub, comment, status, "
        "photo_file_name, photo_media_type, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'PENDING', ?8, ?9, ?10)")
      .bind(1, core::new_uuid())
      .bind(2, scope.station_id)
      .bind(3, order->id)
      .bind(4, req.params.at("requestId"))
      .bind(5, *title)
      .bind(6, *price)
      .bind(7, comment.value_or(""))
      .bind(8, photo ? std::optional<std::string>(photo->file_name) : std::nullopt)
      .bind(9, photo ? std::optional<std::string>(photo->media_type) : std::nullopt)
      .bind(10, core::now_ms())
      .run();
  http::Response out = order_reply(db, scope.station_id, order->id, 201);
  tx.commit();
  if (photo) photo->file.keep();
  return out;
}

http::Response extra_work_photo(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // Only works of the caller's station that actually name a photo are matched, and any other id
  // answers 404 PHOTO_NOT_FOUND.
  auto query = db.prepare(
      "SELECT photo_file_name, photo_media_type FROM additional_works WHERE id = ?1 AND station_id = ?2 "
      "AND photo_file_name IS NOT NULL");
  query.bind(1, req.params.at("id")).bind(2, scope.station_id);
  return orders::serve_found_image(ctx, query);
}

}  // namespace

void register_order_line_routes(http::Router& router, ApiContext& ctx) {
  router.post("/partner/native-crm/orders/:id/lines", station_route(ctx, http::Capability::Orders, Body::JsonObject, add_line));
  router.del("/partner/native-crm/orders/:id/lines/:lineId", station_route(ctx, http::Capability::Orders, Body::None, delete_line));
  router.post("/partner/native-crm/orders/:id/import-approved",
              station_route(ctx, http::Capability::Orders, Body::None, import_approved));
  // This route is declared with Body::None and parses its multipart body itself.
  router.post("/requests/:requestId/additional-works", station_route(ctx, http::Capability::Orders, Body::None, propose_extra_work));
  router.get("/additional-works/:id/photo", station_route(ctx, http::Capability::Orders, Body::None, extra_work_photo));
}

}  // namespace crmapi::api
