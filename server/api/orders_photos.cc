// Intake photos of a work order: upload (multipart) and the picture itself, both for the station only.
#include <nlohmann/json.hpp>

#include "api/orders_files.h"
#include "api/orders_model.h"
#include "api/orders_routes.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"
#include "http/multipart.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Largest picture store_image accepts here, 8 MiB, passed with the refusal code PHOTO_TOO_LARGE.
constexpr std::size_t kMaxPhotoBytes = 8 * 1024 * 1024;
// The limit message in upload states this number as text, so the two change together.
constexpr std::int64_t kMaxPhotosPerOrder = 12;
constexpr std::size_t kMaxCaptionChars = 200;

// The form is parsed and checked before the transaction opens. The count check, the file and the
// insert then happen inside one write transaction opened immediately.
http::Response upload(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto parts = http::parse_multipart(req);
  if (!parts) return parts.error();
  const http::FormPart* photo = http::find_part(*parts, "photo");
  // A part named photo without a file name, such as a plain form field, counts as no photo.
  if (!photo || !photo->file_name) return http::error_reply(400, "PHOTO_REQUIRED");
  http::FieldReader reader(*parts);
  auto caption = reader.text("caption", http::Presence::Optional, kMaxCaptionChars);
  if (!reader.ok()) return *reader.error();

  store::Transaction tx(db, store::TxMode::Immediate);
  // Refuses orders of other stations with 404 and closed or cancelled ones with 409.
  auto order = orders::editable_order(db, scope.station_id, req.params.at("id"));
  if (!order) return order.error();
  {
    auto count = db.prepare("SELECT COUNT(*) FROM work_order_photos WHERE order_id = ?1");
    count.bind(1, order->id);
    count.step();
    bool full = count.integer(0) >= kMaxPhotosPerOrder;
    count.run();
    if (full) return http::error_reply(409, "PHOTO_LIMIT_REACHED", "At most 12 photos per work order");
  }
  auto stored = orders::store_image(ctx, scope.station_id, *photo, kMaxPhotoBytes, "PHOTO_TOO_LARGE");
  if (!stored) return stored.error();
  std::string id = core::new_uuid();
  db.prepare(
        "INSERT INTO work_order_photos (id, station_id, order_id, file_name, media_type, size_bytes, caption, "
        "created_by, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
      .bind(1, id)
      .bind(2, scope.station_id)
      .bind(3, order->id)
      .bind(4, stored->file_name)
      .bind(5, stored->media_type)
      .bind(6, static_cast<std::int64_t>(photo->data.size()))
      .bind(7, caption.value_or(""))
      .bind(8, scope.user.id)
      .bind(9, core::now_ms())
      .run();
  json out = {{"id", id}, {"caption", caption.value_or("")}, {"mediaType", stored->media_type}};
  tx.commit();
  // The stored file is kept only once the row is committed; every earlier return leaves keep
  // uncalled.
  stored->file.keep();
  return http::json_reply(201, out);
}

// Photo, order and station are matched together, so a photo id under another order or station
// finds nothing for serve_found_image.
http::Response picture(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto query = db.prepare(
      "SELECT file_name, media_type FROM work_order_photos WHERE id = ?1 AND order_id = ?2 AND station_id = ?3");
  query.bind(1, req.params.at("photoId")).bind(2, req.params.at("id")).bind(3, scope.station_id);
  return orders::serve_found_image(ctx, query);
}

}  // namespace

// Upload is registered without a body kind, since it reads the multipart request itself.
void register_order_photo_routes(http::Router& router, ApiContext& ctx) {
  router.post("/partner/native-crm/orders/:id/photos", station_route(ctx, http::Capability::Orders, Body::None, upload));
  router.get("/partner/native-crm/orders/:id/photos/:photoId", station_route(ctx, http::Capability::Orders, Body::None, picture));
}

}  // namespace crmapi::api
