// The home page's popular service cards and their kinds of work, which stations price one by one.
// Removing a kind of work removes the stations' prices for it; removing a service removes its kinds of
// work with their prices and takes it out of the stations' profiles.
#include <nlohmann/json.hpp>

#include "api/admin_content.h"
#include "api/admin_routes.h"
#include "api/uploads.h"
#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Column order follows kSubcategoryColumns; a NULL search_terms is answered as null.
json subcategory_json(const store::Statement& row) {
  return {{"id", row.text(0)},
          {"title", row.text(1)},
          {"searchTerms", row.is_null(2) ? json(nullptr) : json(row.text(2))},
          {"sortOrder", row.integer(3)},
          {"active", row.integer(4) != 0}};
}

constexpr std::string_view kSubcategoryColumns = "id, title, search_terms, sort_order, active";

// Runs one extra query per service for its kinds of work, ordered by sort_order, creation time,
// then id; row must stand on a row selected with kServiceColumns.
json service_json(store::Connection& db, const store::Statement& row) {
  json subcategories = json::array();
  auto query = db.prepare("SELECT " + std::string(kSubcategoryColumns) +
                          " FROM service_subcategories WHERE service_id = ?1 ORDER BY sort_order, created_at, id");
  query.bind(1, row.text(0));
  while (query.step()) subcategories.push_back(subcategory_json(query));
  return {{"id", row.text(0)},
          {"title", row.text(1)},
          {"price", row.text(2)},
          {"sortOrder", row.integer(3)},
          {"iconKey", row.text(4)},
          {"active", row.integer(5) != 0},
          {"imagePath", row.is_null(6) ? json(nullptr) : json(row.text(6))},
          {"subcategories", subcategories}};
}

constexpr std::string_view kServiceColumns = "id, title, price, sort_order, icon_key, active, image_path";

// Gives nothing when no service has this id; callers answer that with not_found.
std::optional<json> load_service(store::Connection& db, const std::string& id) {
  auto query = db.prepare("SELECT " + std::string(kServiceColumns) + " FROM popular_services WHERE id = ?1");
  query.bind(1, id);
  if (!query.step()) return std::nullopt;
  return service_json(db, query);
}

http::Response not_found() { return http::error_reply(404, "POPULAR_SERVICE_NOT_FOUND"); }

// Ordered by sort_order, then creation time, then id, so equal sort orders keep a stable order.
http::Response list(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  auto query = db.prepare("SELECT " + std::string(kServiceColumns) +
                          " FROM popular_services ORDER BY sort_order, created_at, id");
  json out = json::array();
  while (query.step()) out.push_back(service_json(db, query));
  return http::json_reply(200, out);
}

// Each field stays empty when the request left it out, so create can fill defaults and update can
// keep stored values.
struct ServiceFields {
  std::optional<std::string> title;
  std::optional<std::string> price;
  std::optional<std::int64_t> sort_order;
  std::optional<std::string> icon_key;
  std::optional<bool> active;
};

// Limits: title 1 to 120 characters, price 1 to 60, iconKey up to 40 and one of the site's icon
// keys. The icon check runs only while no earlier field failed, so the first problem stays the
// refusal.
kcrm::Result<ServiceFields, http::Response> read_service(const json& body) {
  ContentFields fields(body);
  ServiceFields out{fields.text("title", 120, 1), fields.text("price", 60, 1), fields.order("sortOrder"),
                    fields.text("iconKey", 40), fields.boolean("active")};
  if (fields.ok() && out.icon_key && !is_service_icon(*out.icon_key)) fields.fail(400, "UNKNOWN_ICON", "iconKey");
  if (!fields.ok()) return kcrm::Failure<http::Response>{fields.error()};
  return out;
}

http::Response create(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  // text() treats an absent key as no problem, so title and price are demanded by a separate
  // require step first.
  ContentFields required(body);
  required.require("title");
  required.require("price");
  if (!required.ok()) return required.error();
  auto fields = read_service(body);
  if (!fields) return fields.error();
  std::string id = core::new_uuid();
  store::Transaction tx(db, store::TxMode::Immediate);
  // Defaults for left-out fields: sort order 100, icon "wrench", active true; no image_path is
  // written, so a new card has none until upload_image.
  db.prepare(
        "INSERT INTO popular_services (id, title, price, sort_order, icon_key, active, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind(1, id).bind(2, *fields->title).bind(3, *fields->price).bind(4, fields->sort_order.value_or(100))
      .bind(5, fields->icon_key.value_or("wrench")).bind(6, fields->active.value_or(true)).bind(7, core::now_ms())
      .run();
  // Reloaded inside the transaction, so the 201 answer shows the stored row with its empty list of
  // kinds of work.
  json out = *load_service(db, id);
  tx.commit();
  return http::json_reply(201, out);
}

http::Response update(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  // Fields are checked before the transaction opens; a body with none of them passes and changes
  // nothing.
  auto fields = read_service(body);
  if (!fields) return fields.error();
  const std::string& id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  if (!load_service(db, id)) return not_found();
  // COALESCE keeps the stored column wherever the bound field is NULL, so only given fields
  // change.
  db.prepare(
        "UPDATE popular_services SET title = COALESCE(?2, title), price = COALESCE(?3, price), "
        "sort_order = COALESCE(?4, sort_order), icon_key = COALESCE(?5, icon_key), active = COALESCE(?6, active) "
        "WHERE id = ?1")
      .bind(1, id).bind(2, fields->title).bind(3, fields->price).bind(4, fields->sort_order).bind(5, fields->icon_key)
      .bind(6, fields->active)
      .run();
  json out = *load_service(db, id);
  tx.commit();
  return http::json_reply(200, out);
}

// Stations' prices hang on a kind of work, so they are deleted before the kind of work itself.
void delete_prices_of_subcategory(store::Connection& db, const std::string& subcategory_id) {
  db.prepare("DELETE FROM partner_service_prices WHERE subcategory_id = ?1").bind(1, subcategory_id).run();
}

http::Response remove(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  const std::string& id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  // Loaded first so its picture path is still known after the row is gone.
  auto service = load_service(db, id);
  if (!service) return not_found();
  // Prices go first because this subquery finds them through the service's service_subcategories
  // rows.
  db.prepare(
        "DELETE FROM partner_service_prices WHERE subcategory_id IN "
        "(SELECT id FROM service_subcategories WHERE service_id = ?1)")
      .bind(1, id).run();
  // Removes every occurrence of the id from each station's service_ids array; the EXISTS guard
  // touches only stations that list it. For ["a","b","a"] and id "a" the array becomes ["b"]; for
  // ["a"] it becomes [], as json_group_array over no rows gives an empty array.
  db.prepare(
        "UPDATE partner_accounts SET service_ids = "
        "(SELECT json_group_array(value) FROM json_each(partner_accounts.service_ids) WHERE value <> ?1) "
        "WHERE EXISTS (SELECT 1 FROM json_each(partner_accounts.service_ids) WHERE value = ?1)")
      .bind(1, id).run();
  db.prepare("DELETE FROM popular_services WHERE id = ?1").bind(1, id).run();
  tx.commit();
  // The picture is removed only after commit, so a delete that fails to commit never loses the
  // picture of a card still stored.
  remove_record_picture(ctx.settings().uploads_dir, *service);
  return http::json_reply(200, {{"deleted", true}});
}

http::Response upload_image(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  const std::string& id = req.params.at("id");
  // Checked before receiving the upload, so an unknown id is refused without storing a file.
  if (!load_service(db, id)) return not_found();
  auto image = receive_image(req, ctx.settings().uploads_dir, "image", "site", kMaxSiteImageBytes);
  if (!image) return image.error();
  store::Transaction tx(db, store::TxMode::Immediate);
  // Loaded again inside the transaction: the service may have been removed while the file arrived,
  // and this copy holds the old image_path to remove afterwards.
  auto before = load_service(db, id);
  if (!before) return not_found();
  db.prepare("UPDATE popular_services SET image_path = ?2 WHERE id = ?1").bind(1, id).bind(2, image->path).run();
  json out = *load_service(db, id);
  tx.commit();
  // The received file is kept only once its path is committed; the old picture is removed after
  // that.
  image->file.keep();
  remove_record_picture(ctx.settings().uploads_dir, *before);
  return http::json_reply(200, out);
}

// For search_terms the inner optional is empty for an absent, null or blank value.
struct SubcategoryFields {
  std::optional<std::string> title;
  std::optional<std::optional<std::string>> search_terms;
  std::optional<std::int64_t> sort_order;
  std::optional<bool> active;
};

// Limits: title 2 to 200 characters, at least 2 after trimming; searchTerms trimmed, at most 1000
// characters, blank becoming null.
kcrm::Result<SubcategoryFields, http::Response> read_subcategory(const json& body) {
  ContentFields fields(body);
  SubcategoryFields out{fields.text("title", 200, 2), fields.trimmed_or_null("searchTerms", 1000),
                        fields.order("sortOrder"), fields.boolean("active")};
  if (!fields.ok()) return kcrm::Failure<http::Response>{fields.error()};
  return out;
}

std::optional<json> load_subcategory(store::Connection& db, const std::string& id) {
  auto query = db.prepare("SELECT " + std::string(kSubcategoryColumns) + " FROM service_subcategories WHERE id = ?1");
  query.bind(1, id);
  if (!query.step()) return std::nullopt;
  return subcategory_json(query);
}

http::Response add_subcategory(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  ContentFields required(body);
  required.require("title");
  if (!required.ok()) return required.error();
  auto fields = read_subcategory(body);
  if (!fields) return fields.error();
  // The route's id names the parent service, not the new kind of work.
  const std::string& service_id = req.params.at("id");
  std::string id = core::new_uuid();
  store::Transaction tx(db, store::TxMode::Immediate);
  // Checked inside the transaction, so the parent cannot be removed between this check and the
  // insert.
  if (!load_service(db, service_id)) return not_found();
  // Left-out search terms are stored as NULL, sort order defaults to 100 and active to true.
  db.prepare(
        "INSERT INTO service_subcategories (id, service_id, title, search_terms, sort_order, active, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind(1, id).bind(2, service_id).bind(3, *fields->title)
      .bind(4, fields->search_terms.value_or(std::nullopt)).bind(5, fields->sort_order.value_or(100))
      .bind(6, fields->active.value_or(true)).bind(7, core::now_ms())
      .run();
  json out = *load_subcategory(db, id);
  tx.commit();
  return http::json_reply(201, out);
}

http::Response update_subcategory(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  auto fields = read_subcategory(body);
  if (!fields) return fields.error();
  const std::string& id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  if (!load_subcategory(db, id)) return http::error_reply(404, "SUBCATEGORY_NOT_FOUND");
  db.prepare(
        "UPDATE service_subcategories SET title = COALESCE(?2, title), sort_order = COALESCE(?3, sort_order), "
        "active = COALESCE(?4, active) WHERE id = ?1")
      .bind(1, id).bind(2, fields->title).bind(3, fields->sort_order).bind(4, fields->active)
      .run();
  // searchTerms is written apart from the COALESCE update because null must clear the column;
  // since trimmed_or_null gives null for an absent key too, only a key present in the body is
  // written.
  if (body.contains("searchTerms")) {
    db.prepare("UPDATE service_subcategories SET search_terms = ?2 WHERE id = ?1")
        .bind(1, id).bind(2, *fields->search_terms).run();
  }
  json out = *load_subcategory(db, id);
  tx.commit();
  return http::json_reply(200, out);
}

http::Response remove_subcategory(const AdminCall& call) {
  auto& [ctx, req, db, admin, body] = call;
  const std::string& id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  if (!load_subcategory(db, id)) return http::error_reply(404, "SUBCATEGORY_NOT_FOUND");
  // Stations' prices for this kind of work are deleted first, in the same transaction as the row.
  delete_prices_of_subcategory(db, id);
  db.prepare("DELETE FROM service_subcategories WHERE id = ?1").bind(1, id).run();
  tx.commit();
  return http::json_reply(200, {{"deleted", true}});
}

}  // namespace

void register_admin_popular_service_routes(http::Router& router, ApiContext& ctx) {
  router.get("/admin/popular-services", admin_route(ctx, Body::None, list));
  router.post("/admin/popular-services", admin_route(ctx, Body::JsonObject, create));
  router.patch("/admin/popular-services/:id", admin_route(ctx, Body::JsonObject, update));
  router.del("/admin/popular-services/:id", admin_route(ctx, Body::None, remove));
  // Body::None because receive_image reads the request itself.
  router.post("/admin/popular-services/:id/image", admin_route(ctx, Body::None, upload_image));
  // Kinds of work are added under their service's id but changed and removed by their own id.
  router.post("/admin/popular-services/:id/subcategories", admin_route(ctx, Body::JsonObject, add_subcategory));
  router.patch("/admin/service-subcategories/:id", admin_route(ctx, Body::JsonObject, update_subcategory));
  router.del("/admin/service-subcategories/:id", admin_route(ctx, Body::None, remove_subcategory));
}

}  // namespace crmapi::api
