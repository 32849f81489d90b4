// Staff management for the station's owner: employees and their invitation codes, the join call of an
// invited person, and the masters' personal shifts and days off.
#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/staff_routes.h"
#include "api/staff_rules.h"
#include "core/crypto.h"
#include "core/phone.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Invitations expire seven days after creation. Expired ones neither count toward the staff limit
// nor can be accepted.
constexpr std::int64_t kInvitationLifeMs = 7 * core::kDayMs;
// Employees and open invitations together.
constexpr std::int64_t kStaffLimit = 20;
constexpr std::size_t kCodeLength = 8;
// 32 characters with no I, O, 0 or 1, so an eight-character code has 32^8 = 2^40 possible values.
constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::size_t kMaxDayOffNote = 200;

std::string new_invitation_code() {
  std::string code;
  for (std::size_t i = 0; i < kCodeLength; ++i) {
    // Each character is picked by an index from core::random_below over the alphabet's size.
    code.push_back(kCodeAlphabet[core::random_below(static_cast<std::uint32_t>(kCodeAlphabet.size()))]);
  }
  return code;
}

// Codes are read without case and surrounding blanks, and stored only as this hash.
std::string code_hash(std::string_view code) {
  std::string folded;
  for (char c : code) {
    // Every space and dash is dropped, not only surrounding ones, and only ASCII a–z is
    // upper-cased. So "ab3d-efgh" and "AB3D EFGH" hash alike.
    if (c == ' ' || c == '-') continue;
    folded.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return core::sha256_hex(folded);
}

// Used when inviting a mechanic, whose master must be active. station_master below also accepts
// inactive masters and serves shifts and days off.
bool active_master(store::Connection& db, const std::string& station_id, const std::string& master_id) {
  auto query = db.prepare("SELECT 1 FROM resources WHERE id = ?1 AND station_id = ?2 AND kind = 'MASTER' AND active = 1");
  query.bind(1, master_id).bind(2, station_id);
  return query.has_row();
}

bool station_master(store::Connection& db, const std::string& station_id, const std::string& master_id) {
  auto query = db.prepare("SELECT 1 FROM resources WHERE id = ?1 AND station_id = ?2 AND kind = 'MASTER'");
  query.bind(1, master_id).bind(2, station_id);
  return query.has_row();
}

// A LEFT JOIN with no master yields NULL, which is written as JSON null instead of an object.
json master_name_json(const store::Statement& row, int column) {
  if (row.is_null(column)) return nullptr;
  return {{"name", row.text(column)}};
}

// Lists mechanics and dispatchers, active or not, then open invitations that are neither accepted
// nor expired, all in one array. An invitation entry has active false and user null. Members of
// other roles are left out.
http::Response employees(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // Both reads run inside one transaction.
  store::Transaction tx(db, store::TxMode::Deferred);
  json out = json::array();
  auto members = db.prepare(
      "SELECT sm.id, u.phone, sm.role, sm.active, u.name, r.name FROM staff_members sm "
      "JOIN users u ON u.id = sm.user_id LEFT JOIN resources r ON r.id = sm.master_resource_id "
      "WHERE sm.station_id = ?1 AND sm.role IN ('MECHANIC', 'DISPATCHER') ORDER BY sm.created_at, sm.id");
  members.bind(1, scope.station_id);
  while (members.step()) {
    out.push_back({{"id", members.text(0)},
                   {"phone", members.text(1)},
                   {"role", members.text(2)},
                   {"active", members.integer(3) != 0},
                   {"user", {{"name", members.text(4)}}},
                   {"master", master_name_json(members, 5)}});
  }
  auto invitations = db.prepare(
      "SELECT i.id, i.phone, i.role, r.name FROM staff_invitations i LEFT JOIN resources r ON r.id = i.master_resource_id "
      "WHERE i.station_id = ?1 AND i.accepted_at IS NULL AND i.expires_at > ?2 ORDER BY i.created_at, i.id");
  invitations.bind(1, scope.station_id).bind(2, core::now_ms());
  while (invitations.step()) {
    out.push_back({{"id", invitations.text(0)},
                   {"phone", invitations.text(1)},
                   {"role", invitations.text(2)},
                   {"active", false},
                   {"user", nullptr},
                   {"master", master_name_json(invitations, 3)}});
  }
  return http::json_reply(200, out);
}

http::Response invite(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto phone_text = fields.text("phone", http::Presence::Required, 40, 1);
  auto role = fields.code("role", http::Presence::Required, {"MECHANIC", "DISPATCHER"});
  auto master_id = fields.text("masterId", http::Presence::Optional, 64);
  if (!fields.ok()) return *fields.error();
  auto phone = core::normalise_phone(*phone_text);
  if (!phone) return http::error_reply(400, "INVALID_PHONE");
  // A dispatcher is not tied to a master, so any given masterId is dropped.
  if (*role == "DISPATCHER") master_id.reset();
  std::int64_t now = core::now_ms();

  // The master, duplicate and limit checks run in the same immediate transaction as the delete and
  // insert below.
  store::Transaction tx(db, store::TxMode::Immediate);
  if (*role == "MECHANIC" && (!master_id || !active_master(db, scope.station_id, *master_id))) {
    return http::error_reply(400, "MASTER_NOT_FOUND");
  }
  // Only an active membership at this station blocks a new invitation; a deactivated employee can
  // be invited again.
  auto already = db.prepare(
      "SELECT 1 FROM staff_members sm JOIN users u ON u.id = sm.user_id WHERE sm.station_id = ?1 AND u.phone = ?2 "
      "AND sm.active = 1");
  already.bind(1, scope.station_id).bind(2, *phone);
  if (already.has_row()) return http::error_reply(409, "ALREADY_EMPLOYEE");
  // Active members plus open, unexpired invitations; at 20 the call fails. The count is taken
  // before the delete below, so an open invitation for the same phone still counts.
  auto count = db.prepare(
      "SELECT (SELECT COUNT(*) FROM staff_members WHERE station_id = ?1 AND active = 1) + "
      "(SELECT COUNT(*) FROM staff_invitations WHERE station_id = ?1 AND accepted_at IS NULL AND expires_at > ?2)");
  count.bind(1, scope.station_id).bind(2, now);
  count.step();
  std::int64_t taken = count.integer(0);
  count.run();
  if (taken >= kStaffLimit) return http::error_reply(409, "STAFF_LIMIT");

  // An earlier open invitation of the same phone gives way to the new one.
  db.prepare("DELETE FROM staff_invitations WHERE station_id = ?1 AND phone = ?2 AND accepted_at IS NULL")
      .bind(1, scope.station_id).bind(2, *phone).run();
  // The plain code leaves only in the 201 reply; the row keeps just its hash, so the code cannot
  // be shown again.
  std::string id = core::new_uuid();
  std::string code = new_invitation_code();
  std::int64_t expires = now + kInvitationLifeMs;
  db.prepare(
        "INSERT INTO staff_invitations (id, station_id, phone, role, master_resource_id, code_hash, expires_at, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .bind(1, id).bind(2, scope.station_id).bind(3, *phone).bind(4, *role).bind(5, master_id)
      .bind(6, code_hash(code)).bind(7, expires).bind(8, now).run();
  tx.commit();
  return http::json_reply(201, {{"id", id}, {"code", code}, {"phone", *phone}, {"expiresAt", core::iso_moscow(expires)}});
}

// Deactivates or reactivates a mechanic or dispatcher by id. If no member matched, a deactivation
// instead withdraws an open invitation with that id by deleting it.
http::Response switch_employee(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto active = fields.boolean("active", http::Presence::Required);
  if (!fields.ok()) return *fields.error();
  const std::string& id = req.params.at("id");

  store::Transaction tx(db, store::TxMode::Immediate);
  // The role filter leaves members of any other role unchanged.
  db.prepare("UPDATE staff_members SET active = ?3 WHERE id = ?1 AND station_id = ?2 AND role IN ('MECHANIC', 'DISPATCHER')")
      .bind(1, id).bind(2, scope.station_id).bind(3, *active).run();
  if (db.changes() == 0) {
    // An invitation not yet taken can only be withdrawn.
    if (*active) return http::error_reply(404, "STAFF_NOT_FOUND");
    db.prepare("DELETE FROM staff_invitations WHERE id = ?1 AND station_id = ?2 AND accepted_at IS NULL")
        .bind(1, id).bind(2, scope.station_id).run();
    if (db.changes() == 0) return http::error_reply(404, "STAFF_NOT_FOUND");
  }
  tx.commit();
  return http::json_reply(200, {{"id", id}, {"active", *active}});
}

// The joining page posts the code for the signed-in person; the invitation must be for their phone.
http::Response join(ApiContext& ctx, http::Request& req) {
  // Runs outside station_route, so it leases its own connection, checks the signed-in user and
  // parses the body itself. The station comes from the invitation.
  auto lease = ctx.db().lease();
  auto& db = *lease;
  auto user = ctx.auth().require_user(req, db);
  if (!user) return user.error();
  auto parsed = http::parse_json_object(req);
  if (!parsed) return parsed.error();
  http::FieldReader fields(*parsed);
  auto code = fields.text("code", http::Presence::Required, 40, 1);
  if (!fields.ok()) return *fields.error();
  // Only an account with role CLIENT can join. This check follows body parsing, so a malformed
  // body gets its error first.
  if (user->role != "CLIENT") return http::error_reply(403, "CLIENT_ACCOUNT_REQUIRED");
  std::int64_t now = core::now_ms();

  store::Transaction tx(db, store::TxMode::Immediate);
  // The code is looked up across all stations' unaccepted invitations. Expired ones are still
  // found, so they get 410 rather than 404.
  auto found = db.prepare(
      "SELECT i.id, i.station_id, i.phone, i.role, i.master_resource_id, i.expires_at, s.name FROM staff_invitations i "
      "JOIN stations s ON s.id = i.station_id WHERE i.code_hash = ?1 AND i.accepted_at IS NULL");
  found.bind(1, code_hash(*code));
  if (!found.step()) return http::error_reply(404, "INVITE_NOT_FOUND");
  std::string invitation_id = found.text(0);
  std::string station_id = found.text(1);
  std::string phone = found.text(2);
  std::string role = found.text(3);
  std::optional<std::string> master_id = found.opt_text(4);
  std::int64_t expires = found.integer(5);
  std::string station_name = found.text(6);
  found.run();
  if (expires <= now) return http::error_reply(410, "INVITE_EXPIRED");
  // invite stored this phone after normalise_phone; it must equal the user's phone exactly.
  if (phone != user->phone) return http::error_reply(403, "INVITE_PHONE_MISMATCH");
  // An active membership at another station blocks joining. A membership at this same station is
  // allowed and is reactivated by the upsert below.
  auto elsewhere = db.prepare("SELECT 1 FROM staff_members WHERE user_id = ?1 AND station_id <> ?2 AND active = 1");
  elsewhere.bind(1, user->id).bind(2, station_id);
  if (elsewhere.has_row()) return http::error_reply(409, "ALREADY_EMPLOYEE");

  std::string member_id = core::new_uuid();
  // On a repeated join the existing row keeps its id and created_at, taking only the new role,
  // master and active flag. That is why the id is read back below instead of using member_id.
  db.prepare(
        "INSERT INTO staff_members (id, station_id, user_id, role, master_resource_id, active, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6) ON CONFLICT (station_id, user_id) DO UPDATE SET role = excluded.role, "
        "master_resource_id = excluded.master_resource_id, active = 1")
      .bind(1, member_id).bind(2, station_id).bind(3, user->id).bind(4, role).bind(5, master_id).bind(6, now).run();
  auto member = db.prepare("SELECT id FROM staff_members WHERE station_id = ?1 AND user_id = ?2");
  member.bind(1, station_id).bind(2, user->id);
  member.step();
  member_id = member.text(0);
  member.run();
  // Marks the invitation accepted and links it to the membership, so the lookup above no longer
  // finds its code.
  db.prepare("UPDATE staff_invitations SET accepted_at = ?2, staff_member_id = ?3 WHERE id = ?1")
      .bind(1, invitation_id).bind(2, now).bind(3, member_id).run();
  tx.commit();
  return http::json_reply(200, {{"id", member_id}, {"role", role}, {"serviceId", station_id}, {"serviceName", station_name}});
}

// Absent break minutes become JSON null; week days are sent in their stored text form.
json shift_json(const std::string& master_id, const Shift& shift) {
  auto optional = [](const std::optional<int>& v) { return v ? json(*v) : json(nullptr); };
  return {{"masterId", master_id},
          {"weekDays", week_days_text(shift.week_days)},
          {"opensMinute", shift.opens_minute},
          {"closesMinute", shift.closes_minute},
          {"breakStartMinute", optional(shift.break_start_minute)},
          {"breakEndMinute", optional(shift.break_end_minute)}};
}

// Returns all masters including inactive ones, every personal shift row and days off from today
// on. A master with no row in shifts works the station's hours through master_shift.
http::Response schedules(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  store::Transaction tx(db, store::TxMode::Deferred);
  json masters = json::array();
  auto m = db.prepare(
      "SELECT id, name, active FROM resources WHERE station_id = ?1 AND kind = 'MASTER' ORDER BY sort_order, name");
  m.bind(1, scope.station_id);
  while (m.step()) masters.push_back({{"id", m.text(0)}, {"name", m.text(1)}, {"active", m.integer(2) != 0}});

  json shifts = json::array();
  auto s = db.prepare(
      "SELECT master_id, week_days, opens_minute, closes_minute, break_start_minute, break_end_minute "
      "FROM master_shifts WHERE station_id = ?1 ORDER BY master_id");
  s.bind(1, scope.station_id);
  while (s.step()) {
    Shift shift{parse_week_days(s.text(1)), static_cast<int>(s.integer(2)), static_cast<int>(s.integer(3)),
                std::nullopt, std::nullopt};
    if (!s.is_null(4)) shift.break_start_minute = static_cast<int>(s.integer(4));
    if (!s.is_null(5)) shift.break_end_minute = static_cast<int>(s.integer(5));
    shifts.push_back(shift_json(s.text(0), shift));
  }

  json days_off = json::array();
  auto d = db.prepare(
      "SELECT id, master_id, day, note FROM master_days_off WHERE station_id = ?1 AND day >= ?2 ORDER BY day, id");
  // Days are "YYYY-MM-DD" text, so this string comparison is a date comparison and includes today.
  d.bind(1, scope.station_id).bind(2, moscow_date(core::now_ms()));
  while (d.step()) {
    days_off.push_back({{"id", d.text(0)}, {"masterId", d.text(1)}, {"day", d.text(2)}, {"note", d.text(3)}});
  }
  return http::json_reply(200, {{"masters", masters}, {"shifts", shifts}, {"daysOff", days_off}});
}

// The shift from the body, or a 400 naming what is wrong.
kcrm::Result<Shift, http::Response> read_shift(const json& body) {
  auto fail = [](std::string_view code) { return kcrm::Failure<http::Response>{http::error_reply(400, code)}; };
  Shift shift;
  // weekDays must be an array of integers; emptiness and range are left to shift_problem.
  const json* days = body.contains("weekDays") ? &body["weekDays"] : nullptr;
  if (!days || !days->is_array()) return fail("INVALID_WEEK_DAYS");
  for (const json& day : *days) {
    if (!day.is_number_integer()) return fail("INVALID_WEEK_DAYS");
    shift.week_days.push_back(day.get<int>());
  }
  http::FieldReader fields(body);
  // Each minute field is range-checked by the field reader; shift_problem then checks their order
  // and the break.
  auto opens = fields.integer("opensMinute", http::Presence::Required, 0, 1440);
  auto closes = fields.integer("closesMinute", http::Presence::Required, 0, 1440);
  auto break_start = fields.integer("breakStartMinute", http::Presence::Optional, 0, 1440);
  auto break_end = fields.integer("breakEndMinute", http::Presence::Optional, 0, 1440);
  if (!fields.ok()) return kcrm::Failure<http::Response>{*fields.error()};
  shift.opens_minute = static_cast<int>(*opens);
  shift.closes_minute = static_cast<int>(*closes);
  if (break_start) shift.break_start_minute = static_cast<int>(*break_start);
  if (break_end) shift.break_end_minute = static_cast<int>(*break_end);
  if (auto problem = shift_problem(shift)) return fail(*problem);
  // A round trip through the stored text form makes the saved and returned week days match what
  // schedules later reads back.
  std::vector<int> sorted = parse_week_days(week_days_text(shift.week_days));
  shift.week_days = std::move(sorted);
  return shift;
}

// The body is validated before the transaction. The master must belong to the station but may be
// inactive.
http::Response save_shift(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto shift = read_shift(body);
  if (!shift) return shift.error();
  const std::string& master_id = req.params.at("masterId");
  std::int64_t now = core::now_ms();

  store::Transaction tx(db, store::TxMode::Immediate);
  if (!station_master(db, scope.station_id, master_id)) return http::error_reply(404, "MASTER_NOT_FOUND");
  // Every unfinished appointment that still ends after now, including one already running, must
  // fit the new shift, or the save gets 409. Days off are not checked here.
  auto booked = db.prepare(
      "SELECT starts_at, ends_at FROM appointments WHERE station_id = ?1 AND master_id = ?2 "
      "AND status NOT IN ('CANCELLED', 'DONE') AND ends_at > ?3");
  booked.bind(1, scope.station_id).bind(2, master_id).bind(3, now);
  while (booked.step()) {
    if (!shift_covers(*shift, booked.integer(0), booked.integer(1))) return http::error_reply(409, "FUTURE_BOOKINGS");
  }
  // One row per master; a later save replaces it but keeps the original station_id.
  db.prepare(
        "INSERT INTO master_shifts (master_id, station_id, week_days, opens_minute, closes_minute, break_start_minute, "
        "break_end_minute, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (master_id) DO UPDATE SET "
        "week_days = excluded.week_days, opens_minute = excluded.opens_minute, closes_minute = excluded.closes_minute, "
        "break_start_minute = excluded.break_start_minute, break_end_minute = excluded.break_end_minute, "
        "updated_at = excluded.updated_at")
      .bind(1, master_id).bind(2, scope.station_id).bind(3, week_days_text(shift->week_days))
      .bind(4, shift->opens_minute).bind(5, shift->closes_minute).bind(6, shift->break_start_minute)
      .bind(7, shift->break_end_minute).bind(8, now).run();
  tx.commit();
  return http::json_reply(200, shift_json(master_id, *shift));
}

// Adds a personal day off for today or a later Moscow date.
http::Response add_day_off(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto master_id = fields.text("masterId", http::Presence::Required, 64, 1);
  // Exactly ten characters; moscow_date_start then rejects text that is not a valid date.
  auto day = fields.text("day", http::Presence::Required, 10, 10);
  auto note = fields.text("note", http::Presence::Optional, kMaxDayOffNote);
  if (!fields.ok()) return *fields.error();
  auto day_start = moscow_date_start(*day);
  std::int64_t now = core::now_ms();
  // Comparing "YYYY-MM-DD" strings rejects past days, while today passes.
  if (!day_start || *day < moscow_date(now)) return http::error_reply(400, "INVALID_DAY");

  store::Transaction tx(db, store::TxMode::Immediate);
  // The master id comes from the body here, hence 400 rather than the 404 in save_shift.
  if (!station_master(db, scope.station_id, *master_id)) return http::error_reply(400, "MASTER_NOT_FOUND");
  // Any unfinished appointment overlapping [day start, day start + one day) blocks the day off.
  // That includes one starting the evening before and running past midnight.
  auto booked = db.prepare(
      "SELECT 1 FROM appointments WHERE station_id = ?1 AND master_id = ?2 AND status NOT IN ('CANCELLED', 'DONE') "
      "AND starts_at < ?4 AND ends_at > ?3");
  booked.bind(1, scope.station_id).bind(2, *master_id).bind(3, *day_start).bind(4, *day_start + core::kDayMs);
  if (booked.has_row()) return http::error_reply(409, "FUTURE_BOOKINGS");
  // Allows one day off per master and day; the check ignores the station.
  auto taken = db.prepare("SELECT 1 FROM master_days_off WHERE master_id = ?1 AND day = ?2");
  taken.bind(1, *master_id).bind(2, *day);
  if (taken.has_row()) return http::error_reply(409, "DAY_OFF_EXISTS");
  std::string id = core::new_uuid();
  db.prepare("INSERT INTO master_days_off (id, station_id, master_id, day, note, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(1, id).bind(2, scope.station_id).bind(3, *master_id).bind(4, *day).bind(5, note.value_or("")).bind(6, now)
      .run();
  tx.commit();
  return http::json_reply(201, {{"id", id}, {"masterId", *master_id}, {"day", *day}, {"note", note.value_or("")}});
}

// A single delete with no transaction; past days off can be removed too.
http::Response remove_day_off(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  db.prepare("DELETE FROM master_days_off WHERE id = ?1 AND station_id = ?2")
      .bind(1, req.params.at("id")).bind(2, scope.station_id).run();
  if (db.changes() == 0) return http::error_reply(404, "DAY_OFF_NOT_FOUND");
  return http::json_reply(200, {{"id", req.params.at("id")}});
}

}  // namespace

// Every route needs the StaffManagement capability except join, which only requires a signed-in
// client account.
void register_staff_manage_routes(http::Router& router, ApiContext& ctx) {
  using http::Capability;
  router.get("/partner/native-crm/staff", station_route(ctx, Capability::StaffManagement, Body::None, employees));
  router.post("/partner/native-crm/staff/invite", station_route(ctx, Capability::StaffManagement, Body::JsonObject, invite));
  router.patch("/partner/native-crm/staff/:id",
               station_route(ctx, Capability::StaffManagement, Body::JsonObject, switch_employee));
  router.post("/partner/native-crm/staff/join", [&ctx](http::Request& req) { return join(ctx, req); });
  router.get("/partner/native-crm/master-schedules",
             station_route(ctx, Capability::StaffManagement, Body::None, schedules));
  router.put("/partner/native-crm/master-schedules/:masterId",
             station_route(ctx, Capability::StaffManagement, Body::JsonObject, save_shift));
  router.post("/partner/native-crm/master-days-off",
              station_route(ctx, Capability::StaffManagement, Body::JsonObject, add_day_off));
  router.del("/partner/native-crm/master-days-off/:id",
             station_route(ctx, Capability::StaffManagement, Body::None, remove_day_off));
}

}  // namespace crmapi::api
