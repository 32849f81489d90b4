// Notifications of the signed-in person: the list, marking one read, marking all read.
#include "api/notifications.h"

#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/records.h"
#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// The newest notifications only: the list is polled every minute by every open workspace.
constexpr int kListLimit = 200;

// Rows of the station meant for everyone or for this person; ?1 station, ?2 person.
constexpr std::string_view kVisible = "n.station_id = ?1 AND (n.user_id IS NULL OR n.user_id = ?2)";

// Newest first and at most kListLimit rows, with rowid breaking ties of the same created_at so the
// order stays stable between polls. The read flag comes from a LEFT JOIN on this person's own read
// row, so a notification shared by the whole station reads as unread for each person until that
// person marks it.
http::Response list(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto query = db.prepare(
      "SELECT n.id, n.kind, n.title, n.text, n.href, n.created_at, r.read_at IS NOT NULL "
      "FROM notifications n LEFT JOIN notification_reads r ON r.notification_id = n.id AND r.user_id = ?2 "
      "WHERE " + std::string(kVisible) + " ORDER BY n.created_at DESC, n.rowid DESC LIMIT ?3");
  // ?2 serves both the join and kVisible, and ?3 is the limit.
  query.bind(1, scope.station_id).bind(2, scope.user.id).bind(3, kListLimit);
  json items = json::array();
  while (query.step()) {
    items.push_back({{"id", query.text(0)},
                     {"kind", query.text(1)},
                     {"title", query.text(2)},
                     {"text", query.text(3)},
                     {"href", text_or_null(query, 4)},
                     {"createdAt", core::iso_moscow(query.integer(5))},
                     {"read", query.integer(6) != 0}});
  }
  return http::json_reply(200, items);
}

http::Response mark_read(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  const std::string& id = req.params.at("id");
  // The id is ?3 because kVisible already takes ?1 and ?2; an id of another station, or one
  // addressed to someone else, answers 404 just like an unknown id.
  auto visible = db.prepare("SELECT 1 FROM notifications n WHERE n.id = ?3 AND " + std::string(kVisible));
  visible.bind(1, scope.station_id).bind(2, scope.user.id).bind(3, id);
  bool found = visible.has_row();
  if (!found) return http::error_reply(404, "NOTIFICATION_NOT_FOUND");
  // Marking the same notification again still answers 200: OR IGNORE skips a row the table refuses
  // instead of failing the request.
  db.prepare("INSERT OR IGNORE INTO notification_reads (notification_id, user_id, read_at) VALUES (?1, ?2, ?3)")
      .bind(1, id)
      .bind(2, scope.user.id)
      .bind(3, core::now_ms())
      .run();
  return http::json_reply(200, {{"id", id}, {"read", true}});
}

http::Response mark_all_read(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // Marks every visible notification at one timestamp, not only the kListLimit newest that the
  // list shows.
  db.prepare(
           "INSERT OR IGNORE INTO notification_reads (notification_id, user_id, read_at) "
           "SELECT n.id, ?2, ?3 FROM notifications n WHERE " + std::string(kVisible))
      .bind(1, scope.station_id)
      .bind(2, scope.user.id)
      .bind(3, core::now_ms())
      .run();
  // The count is of read rows this insert added, so ones already read are left out: 5 visible with
  // 2 already read gives marked 3.
  return http::json_reply(200, {{"marked", db.changes()}});
}

}  // namespace

// Leaves user_id unset, so the row meets the user_id IS NULL branch of kVisible and every person
// of the station sees it; read state stays per person in notification_reads.
std::string notify_station(store::Connection& db, const std::string& station_id, std::string_view kind,
                           std::string_view title, std::string_view text, std::optional<std::string> href) {
  std::string id = core::new_uuid();
  db.prepare(
        "INSERT INTO notifications (id, station_id, kind, title, text, href, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind(1, id)
      .bind(2, station_id)
      .bind(3, kind)
      .bind(4, title)
      .bind(5, text)
      .bind(6, href)
      .bind(7, core::now_ms())
      .run();
  return id;
}

void register_notification_routes(http::Router& router, ApiContext& ctx) {
  router.get("/notifications", station_route(ctx, http::Capability::Notifications, Body::None, list));
  router.patch("/notifications/read-all", station_route(ctx, http::Capability::Notifications, Body::None, mark_all_read));
  router.patch("/notifications/:id/read", station_route(ctx, http::Capability::Notifications, Body::None, mark_read));
}

}  // namespace crmapi::api
