// The station's branches: the list with its counts, creating one (always switched off), switching it
// on (with an active work post) or off (without future bookings; never the primary one), moving a
// bay or master between branches, and attaching an empty stock card to a branch.
#include <nlohmann/json.hpp>

#include "api/branches.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// The fields the switch, move and attach checks need about a branch.
struct BranchHead {
  std::string id;
  bool primary = false;
  bool active = false;
};

std::optional<BranchHead> find_branch(store::Connection& db, const std::string& station, const std::string& id) {
  // Filtering by station makes another station's branch read as not found.
  auto query = db.prepare("SELECT id, is_main, active FROM branches WHERE id = ?1 AND station_id = ?2");
  query.bind(1, id).bind(2, station);
  if (!query.step()) return std::nullopt;
  BranchHead out{query.text(0), query.integer(1) != 0, query.integer(2) != 0};
  query.run();
  return out;
}

// Live bookings from now on of a resource (as bay or master), or of any resource of a branch.
bool has_future_bookings(store::Connection& db, const std::string& station, std::string_view where,
                         const std::string& id) {
  // The where fragment must refer to the id as ?3, bound below; ends_at > now counts an
  // appointment still running, and only CANCELLED and DONE are ignored.
  auto query = db.prepare(
      "SELECT 1 FROM appointments a WHERE a.station_id = ?1 AND a.ends_at > ?2 AND a.status NOT IN ('CANCELLED', 'DONE') "
      "AND " + std::string(where) + " LIMIT 1");
  query.bind(1, station).bind(2, core::now_ms()).bind(3, id);
  return query.has_row();
}

// A resource may be booked as bay or as master, so both columns are matched.
constexpr std::string_view kOfResource = "(a.resource_id = ?3 OR a.master_id = ?3)";
// A branch is booked through an appointment's own branch_id or through any bay or master assigned
// to it.
constexpr std::string_view kOfBranch =
    "(a.branch_id = ?3 OR a.resource_id IN (SELECT id FROM resources WHERE branch_id = ?3) "
    "OR a.master_id IN (SELECT id FROM resources WHERE branch_id = ?3))";

json branch_list(store::Connection& db, const std::string& station) {
  // Orders are attributed to the branch of their appointment's bay, falling back to the
  // appointment's own branch; stock cards with no branch are counted under the primary branch. The
  // primary branch is listed first.
  auto query = db.prepare(
      "SELECT b.id, b.name, b.is_main, b.active, b.city, b.address, b.phone, "
      "(SELECT COUNT(*) FROM resources r WHERE r.branch_id = b.id), "
      "(SELECT COUNT(*) FROM staff_members s JOIN resources r ON r.id = s.master_resource_id WHERE r.branch_id = b.id), "
      "(SELECT COUNT(*) FROM work_orders w JOIN appointments a ON a.id = w.appointment_id "
      " LEFT JOIN resources r ON r.id = a.resource_id WHERE w.station_id = b.station_id "
      " AND COALESCE(r.branch_id, a.branch_id) = b.id), "
      "(SELECT COUNT(*) FROM stock_items i WHERE i.station_id = b.station_id AND (i.branch_id = b.id "
      " OR (i.branch_id IS NULL AND b.is_main = 1))) "
      "FROM branches b WHERE b.station_id = ?1 ORDER BY b.is_main DESC, b.created_at, b.name");
  query.bind(1, station);
  json list = json::array();
  while (query.step()) {
    bool primary = query.integer(2) != 0;
    // primary and isMain carry the same value.
    list.push_back({{"id", query.text(0)},
                    {"name", query.text(1)},
                    {"primary", primary},
                    {"isMain", primary},
                    {"active", query.integer(3) != 0},
                    {"city", query.text(4)},
                    {"address", query.text(5)},
                    {"phone", query.text(6)},
                    {"resources", query.integer(7)},
                    {"staff", query.integer(8)},
                    {"orders", query.integer(9)},
                    {"stockItems", query.integer(10)}});
  }
  return list;
}

http::Response list_branches(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // A read transaction keeps the list and all its counts on one snapshot.
  store::Transaction tx(db, store::TxMode::Deferred);
  json list = branch_list(db, scope.station_id);
  tx.commit();
  return http::json_reply(200, {{"branches", list}});
}

http::Response create_branch(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  // Absent optional fields are stored as empty strings, not NULL.
  auto name = fields.text("name", http::Presence::Required, 120, 1);
  auto city = fields.text("city", http::Presence::Optional, 120);
  auto address = fields.text("address", http::Presence::Optional, 300);
  auto phone = fields.text("phone", http::Presence::Optional, 40);
  if (!fields.ok()) return *fields.error();
  std::string id = core::new_uuid();
  store::Transaction tx(db, store::TxMode::Immediate);
  // A new branch is never primary and starts switched off; switching it on later requires an
  // active work post.
  db.prepare(
        "INSERT INTO branches (id, station_id, name, city, address, phone, is_main, active, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, 0, ?7)")
      .bind(1, id).bind(2, scope.station_id).bind(3, *name).bind(4, city.value_or("")).bind(5, address.value_or(""))
      .bind(6, phone.value_or("")).bind(7, core::now_ms()).run();
  tx.commit();
  return http::json_reply(201, {{"id", id}, {"name", *name}, {"active", false}, {"primary", false}});
}

http::Response switch_branch(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto active = fields.boolean("active", http::Presence::Required);
  if (!fields.ok()) return *fields.error();
  store::Transaction tx(db, store::TxMode::Immediate);
  // The lookup runs inside the write transaction, so the checks and the update see the same state.
  auto branch = find_branch(db, scope.station_id, req.params.at("id"));
  if (!branch) return http::error_reply(404, "BRANCH_NOT_FOUND");
  // Asking for the current state is a no-op: no checks run and nothing is written.
  if (*active == branch->active) return http::json_reply(200, {{"id", branch->id}, {"active", branch->active}});
  if (*active) {
    // Switching on needs at least one active POST resource already assigned to the branch.
    auto post = db.prepare("SELECT 1 FROM resources WHERE branch_id = ?1 AND kind = 'POST' AND active = 1");
    post.bind(1, branch->id);
    if (!post.has_row()) return http::error_reply(409, "BRANCH_NEEDS_WORK_POST");
  } else {
    // The primary check comes first, so a primary branch is refused even with no bookings.
    if (branch->primary) return http::error_reply(409, "PRIMARY_BRANCH_ALWAYS_ACTIVE");
    if (has_future_bookings(db, scope.station_id, kOfBranch, branch->id)) return http::error_reply(409, "FUTURE_BOOKINGS_EXIST");
  }
  db.prepare("UPDATE branches SET active = ?2 WHERE id = ?1").bind(1, branch->id).bind(2, *active).run();
  tx.commit();
  return http::json_reply(200, {{"id", branch->id}, {"active", *active}});
}

http::Response move_resource(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Immediate);
  auto branch = find_branch(db, scope.station_id, req.params.at("id"));
  if (!branch) return http::error_reply(404, "BRANCH_NOT_FOUND");
  const std::string& resource = req.params.at("resourceId");
  std::optional<std::string> current;
  {
    auto query = db.prepare("SELECT branch_id FROM resources WHERE id = ?1 AND station_id = ?2");
    query.bind(1, resource).bind(2, scope.station_id);
    if (!query.step()) return http::error_reply(404, "RESOURCE_NOT_FOUND");
    // NULL when the resource has no branch; an empty optional never equals the target id, so an
    // unassigned resource never counts as already in the branch.
    current = query.opt_text(0);
    query.run();
  }
  if (current == branch->id) return http::error_reply(409, "RESOURCE_ALREADY_IN_BRANCH");
  // Future bookings of the resource block the move whichever branch it goes to.
  if (has_future_bookings(db, scope.station_id, kOfResource, resource)) {
    return http::error_reply(409, "RESOURCE_HAS_FUTURE_BOOKINGS");
  }
  db.prepare("UPDATE resources SET branch_id = ?2 WHERE id = ?1").bind(1, resource).bind(2, branch->id).run();
  tx.commit();
  return http::json_reply(200, {{"id", resource}, {"branchId", branch->id}});
}

http::Response attach_stock(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Immediate);
  auto branch = find_branch(db, scope.station_id, req.params.at("id"));
  if (!branch) return http::error_reply(404, "BRANCH_NOT_FOUND");
  const std::string& item = req.params.at("itemId");
  auto query = db.prepare("SELECT on_hand, reserved, branch_id FROM stock_items WHERE id = ?1 AND station_id = ?2");
  query.bind(1, item).bind(2, scope.station_id);
  if (!query.step()) return http::error_reply(404, "STOCK_ITEM_NOT_FOUND");
  // Empty means both on_hand and reserved are exactly zero.
  bool empty = query.real(0) == 0 && query.real(1) == 0;
  std::optional<std::string> current = query.opt_text(2);
  query.run();
  // Already-in-branch is checked before emptiness, so re-attaching a non-empty card to its own
  // branch reports ALREADY_IN_BRANCH.
  if (current == branch->id) return http::error_reply(409, "STOCK_ITEM_ALREADY_IN_BRANCH");
  if (!empty) return http::error_reply(409, "STOCK_ITEM_NOT_EMPTY");
  db.prepare("UPDATE stock_items SET branch_id = ?2 WHERE id = ?1").bind(1, item).bind(2, branch->id).run();
  tx.commit();
  return http::json_reply(200, {{"id", item}, {"branchId", branch->id}});
}

}  // namespace

void register_branch_routes(http::Router& router, ApiContext& ctx) {
  const std::string base = "/partner/native-crm/branches";
  // Reading the list needs the Calendar capability; every change needs CalendarSetup.
  router.get(base, station_route(ctx, http::Capability::Calendar, Body::None, list_branches));
  router.post(base, station_route(ctx, http::Capability::CalendarSetup, Body::JsonObject, create_branch));
  router.patch(base + "/:id", station_route(ctx, http::Capability::CalendarSetup, Body::JsonObject, switch_branch));
  // These two routes expect a JSON object body although their handlers read only path parameters.
  router.post(base + "/:id/resources/:resourceId", station_route(ctx, http::Capability::CalendarSetup, Body::JsonObject, move_resource));
  router.post(base + "/:id/stock/:itemId", station_route(ctx, http::Capability::CalendarSetup, Body::JsonObject, attach_stock));
}

}  // namespace crmapi::api
