// Reading intake act revisions and the rules every act route shares.
#include "api/order_acts.h"

#include "api/records.h"
#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::api::acts {

using nlohmann::json;

// The digest is taken over the text that dump() produces. nlohmann::json keeps object keys in a
// sorted map by default, so equal snapshots give the same hex digest whatever order their keys
// were set in.
std::string snapshot_digest(const json& snapshot) { return core::sha256_hex(snapshot.dump()); }

json order_acts(store::Connection& db, const std::string& station_id, const std::string& order_id) {
  json list = json::array();
  auto query = db.prepare(
      "SELECT id, revision, status, created_at, decided_at, client_comment, digest, snapshot FROM intake_acts "
      "WHERE order_id = ?1 AND station_id = ?2 ORDER BY revision DESC");
  query.bind(1, order_id).bind(2, station_id);
  while (query.step()) {
    // With exceptions turned off, malformed stored text parses to a discarded value instead of
    // throwing. That row is still listed, with an empty object as its snapshot, so one bad row
    // cannot fail the whole list.
    json snapshot = json::parse(query.text(7), nullptr, false);
    list.push_back({{"id", query.text(0)},
                    {"revision", query.integer(1)},
                    {"status", query.text(2)},
                    {"createdAt", core::iso_moscow(query.integer(3))},
                    {"decidedAt", time_or_null(query, 4)},
                    {"clientComment", text_or_null(query, 5)},
                    {"digest", query.text(6)},
                    {"snapshot", snapshot.is_discarded() ? json::object() : snapshot}});
  }
  return list;
}

// Matches by vehicle only, so pending acts of every order of that vehicle become WITHDRAWN at
// `now`. The return value is the changed row count, which is zero when nothing was pending.
std::int64_t withdraw_pending(store::Connection& db, const std::string& vehicle_id, std::int64_t now) {
  db.prepare("UPDATE intake_acts SET status = 'WITHDRAWN', decided_at = ?2 WHERE vehicle_id = ?1 AND status = 'PENDING'")
      .bind(1, vehicle_id)
      .bind(2, now)
      .run();
  return db.changes();
}

}  // namespace crmapi::api::acts
