// Intake acts of a work order, the station's side: the list of revisions, sending a new revision
// frozen from the data saved on the order, and the act's own copies of the intake photos.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/order_acts.h"
#include "api/orders_files.h"
#include "api/orders_model.h"
#include "api/orders_routes.h"
#include "api/uploads.h"
#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Who and what the act is about, read from the order and its appointment.
struct ActSubject {
  std::optional<std::string> customer_id;
  std::optional<std::string> vehicle_id;
  // The marketplace account of the appointment's customer; null when the customer is unlinked or
  // not of the order's station.
  std::optional<std::string> client_user_id;
  // True only when the vehicle has a marketplace car and belongs to the same customer as the
  // appointment.
  bool vehicle_linked = false;
  std::string vehicle_label;
  std::string work_label;
  std::optional<std::int64_t> mileage_km;
  std::optional<std::string> fuel_level;
  std::string intake_notes;
};

// Customer and vehicle are joined only within the order's station; an order without a row here
// yields an empty subject, which send_act turns into CLIENT_CAR_NOT_VERIFIED.
ActSubject act_subject(store::Connection& db, const std::string& order_id) {
  auto query = db.prepare(
      "SELECT a.customer_id, a.vehicle_id, c.marketplace_user_id, v.marketplace_car_id, v.customer_id, "
      "COALESCE(v.label, a.car_label), a.work_label, w.mileage_km, w.fuel_level, w.complaint, v.plate "
      "FROM work_orders w JOIN appointments a ON a.id = w.appointment_id "
      "LEFT JOIN customers c ON c.id = a.customer_id AND c.station_id = w.station_id "
      "LEFT JOIN vehicles v ON v.id = a.vehicle_id AND v.station_id = w.station_id WHERE w.id = ?1");
  query.bind(1, order_id);
  ActSubject out;
  if (!query.step()) return out;
  out.customer_id = query.opt_text(0);
  out.vehicle_id = query.opt_text(1);
  out.client_user_id = query.opt_text(2);
  out.vehicle_linked = !query.is_null(3) && query.opt_text(4) == out.customer_id;
  out.vehicle_label = query.text(5);
  // The plate is appended after a space, e.g. label "Sedan" and plate "A123" give "Sedan A123"; an
  // empty or null plate adds nothing.
  if (auto plate = query.opt_text(10); plate && !plate->empty()) out.vehicle_label += " " + *plate;
  out.work_label = query.text(6);
  out.mileage_km = query.opt_integer(7);
  out.fuel_level = query.opt_text(8);
  out.intake_notes = query.text(9);
  query.run();
  return out;
}

struct OrderPhoto {
  std::string file_name;
  std::string media_type;
  std::string caption;
};

// Oldest first with id breaking ties; this order becomes the sort_order of the act's copies.
std::vector<OrderPhoto> order_photos(store::Connection& db, const std::string& order_id) {
  std::vector<OrderPhoto> out;
  auto query = db.prepare(
      "SELECT file_name, media_type, caption FROM work_order_photos WHERE order_id = ?1 ORDER BY created_at, id");
  query.bind(1, order_id);
  while (query.step()) out.push_back({query.text(0), query.text(1), query.text(2)});
  return out;
}

// Nothing for a missing path, a non-regular file, a failed open or read, and also for an empty
// file, so an empty photo counts as unavailable.
std::optional<std::string> read_whole(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || bytes.empty()) return std::nullopt;
  return bytes;
}

// The text after the last dot, e.g. "front.jpeg" gives "jpeg", and "img" when there is no dot.
std::string extension_of(const std::string& file_name) {
  auto dot = file_name.rfind('.');
  return dot == std::string::npos ? std::string("img") : file_name.substr(dot + 1);
}

http::Response list_acts(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // Deferred keeps the order lookup and the act list in one read transaction.
  store::Transaction tx(db, store::TxMode::Deferred);
  auto order = orders::find_order(db, scope.station_id, req.params.at("id"));
  if (!order) return orders::not_found();
  json acts = acts::order_acts(db, scope.station_id, order->id);
  tx.commit();
  return http::json_reply(200, {{"acts", acts}});
}

// Checks in this order: the order open, no revision waiting, customer and vehicle linked to the
// client's account, the intake data saved, at least one photo, every photo readable. The photos are
// copied so the act keeps them whatever later happens to the order's own.
http::Response send_act(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // Immediate takes the write lock before the pending check and the revision number are read, so
  // two concurrent sends cannot both pass ACT_ALREADY_PENDING or take the same revision.
  store::Transaction tx(db, store::TxMode::Immediate);
  auto order = orders::editable_order(db, scope.station_id, req.params.at("id"));
  if (!order) return order.error();
  {
    auto pending = db.prepare("SELECT 1 FROM intake_acts WHERE order_id = ?1 AND status = 'PENDING'");
    pending.bind(1, order->id);
    // One waiting revision at a time; it leaves PENDING when the client decides or the vehicle's
    // pending acts are withdrawn.
    if (pending.has_row()) return http::error_reply(409, "ACT_ALREADY_PENDING");
  }
  ActSubject subject = act_subject(db, order->id);
  // One refusal whichever link is missing: customer, vehicle, the customer's account, or the
  // vehicle's marketplace car under the same customer.
  if (!subject.customer_id || !subject.vehicle_id || !subject.client_user_id || !subject.vehicle_linked) {
    return http::error_reply(409, "CLIENT_CAR_NOT_VERIFIED");
  }
  if (!subject.mileage_km || !subject.fuel_level || subject.intake_notes.empty()) {
    return http::error_reply(409, "ACT_DETAILS_INCOMPLETE");
  }
  std::vector<OrderPhoto> photos = order_photos(db, order->id);
  if (photos.empty()) return http::error_reply(409, "PHOTO_REQUIRED");
  // Photos recorded on the order cannot be read without an uploads directory, so the send stops
  // here.
  if (!ctx.settings().uploads_dir) return http::error_reply(409, "PHOTO_UNAVAILABLE");
  const std::filesystem::path& uploads = *ctx.settings().uploads_dir;

  std::string act_id = core::new_uuid();
  std::int64_t now = core::now_ms();
  std::int64_t revision = 1;
  {
    // Counts revisions of every status: the first send gets 1, and after revisions 1 and 2 the
    // next is 3.
    auto last = db.prepare("SELECT COALESCE(MAX(revision), 0) + 1 FROM intake_acts WHERE order_id = ?1");
    last.bind(1, order->id);
    last.step();
    revision = last.integer(0);
    last.run();
  }
  // keep() is called on the copies only after the commit; every earlier return leaves them unkept.
  std::vector<UploadedFile> copies;
  struct PhotoRow {
    std::string id, file_name, media_type, caption, sha256;
  };
  std::vector<PhotoRow> rows;
  json snapshot_photos = json::array();
  for (const OrderPhoto& photo : photos) {
    // Every photo is read and copied before any row is inserted, so one unreadable photo stops the
    // send with nothing written to the tables.
    auto bytes = read_whole(uploads / photo.file_name);
    if (!bytes) return http::error_reply(409, "PHOTO_UNAVAILABLE");
    std::string photo_id = core::new_uuid();
    // The digest of the bytes goes into the snapshot, so the snapshot's own digest also covers the
    // photo contents.
    std::string digest = core::sha256_hex(*bytes);
    // A fresh photo id names the copy, so it never overwrites the order's file or another act's
    // copy.
    std::string relative = "acts/" + scope.station_id + "/" + photo_id + "." + extension_of(photo.file_name);
    auto copy = write_upload(uploads, relative, *bytes);
    // A failed write answers 503, apart from the 409 of an unreadable source.
    if (!copy) return http::error_reply(503, "UPLOADS_UNAVAILABLE");
    copies.push_back(std::move(*copy));
    rows.push_back({photo_id, relative, photo.media_type, photo.caption, digest});
    snapshot_photos.push_back({{"id", photo_id}, {"caption", photo.caption}, {"sha256", digest}});
  }
  // Frozen at send time: later edits of the order change neither this text nor its digest; photos
  // appear by id, caption and hash, not by file path.
  json snapshot = {{"orderId", order->id},
                   {"orderNumber", order->number},
                   {"revision", revision},
                   {"customerId", *subject.customer_id},
                   {"vehicleId", *subject.vehicle_id},
                   {"vehicleLabel", subject.vehicle_label},
                   {"workLabel", subject.work_label},
                   {"mileageKm", *subject.mileage_km},
                   {"fuelLevel", *subject.fuel_level},
                   {"intakeNotes", subject.intake_notes},
                   {"photos", snapshot_photos},
                   {"sentAt", core::iso_moscow(now)}};
  db.prepare(
        "INSERT INTO intake_acts (id, station_id, order_id, customer_id, vehicle_id, client_user_id, revision, status, "
        "snapshot, digest, created_by, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'PENDING', ?8, ?9, ?10, ?11)")
      .bind(1, act_id).bind(2, scope.station_id).bind(3, order->id).bind(4, *subject.customer_id)
      .bind(5, *subject.vehicle_id).bind(6, *subject.client_user_id).bind(7, revision).bind(8, snapshot.dump())
      .bind(9, acts::snapshot_digest(snapshot)).bind(10, scope.user.id).bind(11, now).run();
  // sort_order runs 0, 1, 2 and on, in the order order_photos returned.
  int sort = 0;
  for (const PhotoRow& row : rows) {
    db.prepare(
          "INSERT INTO intake_act_photos (id, act_id, station_id, file_name, media_type, caption, sha256, sort_order) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind(1, row.id).bind(2, act_id).bind(3, scope.station_id).bind(4, row.file_name).bind(5, row.media_type)
        .bind(6, row.caption).bind(7, row.sha256).bind(8, sort++).run();
  }
  // Read again after the inserts; the list is newest first, so entry 0 is the act just inserted.
  json list = acts::order_acts(db, scope.station_id, order->id);
  tx.commit();
  for (UploadedFile& copy : copies) copy.keep();
  return http::json_reply(201, {{"act", list.at(0)}, {"acts", list}});
}

// Photo, act and station must all match, so a photo of another station's act is never served;
// serve_found_image answers from this query.
http::Response act_photo(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto query = db.prepare(
      "SELECT file_name, media_type FROM intake_act_photos WHERE id = ?1 AND act_id = ?2 AND station_id = ?3");
  query.bind(1, req.params.at("photoId")).bind(2, req.params.at("actId")).bind(3, scope.station_id);
  return orders::serve_found_image(ctx, query);
}

}  // namespace

void register_order_act_routes(http::Router& router, ApiContext& ctx) {
  // All three need the Orders capability and take no body.
  router.get("/partner/native-crm/orders/:id/intake-acts", station_route(ctx, http::Capability::Orders, Body::None, list_acts));
  router.post("/partner/native-crm/orders/:id/intake-acts", station_route(ctx, http::Capability::Orders, Body::None, send_act));
  router.get("/intake-acts/:actId/photos/:photoId", station_route(ctx, http::Capability::Orders, Body::None, act_photo));
}

}  // namespace crmapi::api
