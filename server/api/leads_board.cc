// The leads board: filtered leads with their calls and work orders, stage changes and the call log.
#include <map>

#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/lead_intake.h"
#include "api/calendar_rules.h"
#include "api/records.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"
#include "store/text_fold.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// The board returns at most this many leads. One extra row is fetched to set truncated.
constexpr int kBoardLimit = 1000;
// Only this many of the newest still-unanswered missed calls are listed.
constexpr int kMissedCallLimit = 50;

// The lead columns, then the appointment start, the order id and number, and the order's amount.
const std::string kBoardSelect =
    std::string("SELECT ") + std::string(kLeadColumns) +
    ", a.starts_at, w.id, w.number, "
    " CASE WHEN w.id IS NULL THEN NULL ELSE MAX(0, COALESCE((SELECT SUM(CAST(ROUND(x.quantity * x.price_rub) AS INTEGER)) "
    "   FROM work_order_lines x WHERE x.order_id = w.id), 0) - w.discount_rub) END "
    "FROM leads l "
    "LEFT JOIN appointments a ON a.id = l.appointment_id AND a.station_id = l.station_id "
    "LEFT JOIN work_orders w ON w.appointment_id = a.id AND w.station_id = l.station_id ";

// Builds a lead in board shape from a kBoardSelect row: columns 17–20 are appointment start, order
// id, order number and order total. calls starts empty and is filled by the caller.
json board_lead(const store::Statement& row) {
  json lead = lead_json(row);
  lead["appointmentStartsAt"] = time_or_null(row, 17);
  lead["orderId"] = text_or_null(row, 18);
  lead["orderNumber"] = integer_or_null(row, 19);
  lead["totalRub"] = integer_or_null(row, 20);
  lead["calls"] = json::array();
  return lead;
}

// "2026-12-13" as the Moscow midnight of that day.
std::optional<std::int64_t> day_start(const std::string& text) {
  // The text must have the YYYY-MM-DD shape. It is read as that day's midnight at +03:00, and it
  // must format back to the same date, so text that parses to a different day is refused.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto instant = core::parse_iso8601(text + "T00:00:00+03:00");
  if (!instant || core::iso_moscow(*instant).substr(0, 10) != text) return std::nullopt;
  return instant;
}

// Lists the station's active staff, ordered by user name. master is null for staff with no linked
// resource.
json staff_list(store::Connection& db, const std::string& station_id) {
  json staff = json::array();
  auto query = db.prepare(
      "SELECT s.id, u.name, u.phone, r.name FROM staff_members s JOIN users u ON u.id = s.user_id "
      "LEFT JOIN resources r ON r.id = s.master_resource_id WHERE s.station_id = ?1 AND s.active = 1 ORDER BY u.name");
  query.bind(1, station_id);
  while (query.step()) {
    json master = query.is_null(3) ? json(nullptr) : json{{"name", query.text(3)}};
    staff.push_back({{"id", query.text(0)}, {"user", {{"name", query.text(1)}}}, {"master", master}, {"phone", query.text(2)}});
  }
  return staff;
}

// Filters the station's leads by text, source, assignee, branch and creation day. It then attaches
// calls, missed calls, staff and branches, all within one read transaction.
http::Response board(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  std::string q = req.query_param("q").value_or("");
  // q is limited to 400 bytes before any folding or LIKE work.
  if (q.size() > 400) return http::error_reply(400, "INVALID_FILTER", "q is too long");
  std::string source = req.query_param("source").value_or("");
  std::string assignee = req.query_param("assigneeId").value_or("");
  std::string branch = req.query_param("branchId").value_or("");
  std::optional<std::int64_t> from;
  std::optional<std::int64_t> to;
  if (auto text = req.query_param("from"); text && !text->empty()) {
    from = day_start(*text);
    if (!from) return http::error_reply(400, "INVALID_FILTER", "from must be a day YYYY-MM-DD");
  }
  // to names an inclusive day and becomes the next day's midnight as an exclusive bound. So
  // from=to=2026-12-13 covers that whole day.
  if (auto text = req.query_param("to"); text && !text->empty()) {
    to = day_start(*text);
    if (!to) return http::error_reply(400, "INVALID_FILTER", "to must be a day YYYY-MM-DD");
    *to += core::kDayMs;
  }
  // Because to has been pushed one day forward, equal days pass; only a from after to fails.
  if (from && to && *to <= *from) return http::error_reply(400, "INVALID_FILTER", "from is after to");
  // Text matching uses folded text with LIKE wildcards escaped. Phone matching applies only when q
  // yields at least three digits, so "ab 12" never searches phones.
  std::string like = q.empty() ? std::string() : "%" + store::escape_like(store::fold_text(q)) + "%";
  std::string digits = store::digits_of(q);
  std::string phone_like = digits.size() >= 3 ? "%" + digits + "%" : std::string();

  const std::string& station = scope.station_id;
  // A deferred transaction lets the several reads that follow see one consistent state.
  store::Transaction tx(db, store::TxMode::Deferred);
  json items = json::array();
  std::map<std::string, std::size_t> index;
  bool truncated = false;
  {
    // Each filter parameter disables its condition when empty or null, so an unfiltered request
    // lists the station's newest leads.
    auto query = db.prepare(
        kBoardSelect +
        "WHERE l.station_id = ?1 AND (?2 = '' OR crm_fold(l.name) LIKE ?2 ESCAPE '\\' OR crm_fold(l.subject) LIKE ?2 "
        " ESCAPE '\\' OR crm_fold(COALESCE(l.car_label, '')) LIKE ?2 ESCAPE '\\' "
        " OR (?3 <> '' AND crm_digits(l.phone) LIKE ?3)) "
        "AND (?4 = '' OR l.source = ?4) AND (?5 = '' OR l.assignee_id = ?5) AND (?6 = '' OR l.branch_id = ?6) "
        "AND (?7 IS NULL OR l.created_at >= ?7) AND (?8 IS NULL OR l.created_at < ?8) "
        "ORDER BY l.created_at DESC, l.id LIMIT ?9");
    query.bind(1, station).bind(2, like).bind(3, phone_like).bind(4, source).bind(5, assignee).bind(6, branch)
        .bind(7, from).bind(8, to).bind(9, kBoardLimit + 1);
    // At most one extra row exists because of LIMIT ?9. It only sets truncated and is not added to
    // items.
    while (query.step()) {
      if (static_cast<int>(items.size()) == kBoardLimit) {
        truncated = true;
        continue;
      }
      // Maps lead id to its position in items, so calls can be attached in a single pass.
      index[query.text(0)] = items.size();
      items.push_back(board_lead(query));
    }
  }
  if (!items.empty()) {
    // Reads every call of the station, newest first, and keeps only the calls of listed leads.
    // Each lead's calls therefore come newest first.
    auto query = db.prepare(
        "SELECT c.lead_id, " + std::string(kCallColumns) +
        " FROM lead_calls c WHERE c.station_id = ?1 ORDER BY c.occurred_at DESC, c.id");
    query.bind(1, station);
    while (query.step()) {
      auto found = index.find(query.text(0));
      if (found != index.end()) items[found->second]["calls"].push_back(call_json(query, 1));
    }
  }
  json missed = json::array();
  {
    // An inbound MISSED call is listed only while the same lead has no ANSWERED call at or after
    // it. A miss at 10:00 followed by an answered call at 10:05 drops out.
    auto query = db.prepare(
        "SELECT c.id, l.phone, l.name, c.occurred_at FROM lead_calls c JOIN leads l ON l.id = c.lead_id "
        "WHERE c.station_id = ?1 AND c.direction = 'INBOUND' AND c.outcome = 'MISSED' AND NOT EXISTS ("
        " SELECT 1 FROM lead_calls d WHERE d.lead_id = c.lead_id AND d.outcome = 'ANSWERED' "
        " AND d.occurred_at >= c.occurred_at) ORDER BY c.occurred_at DESC LIMIT ?2");
    query.bind(1, station).bind(2, kMissedCallLimit);
    while (query.step()) {
      missed.push_back({{"id", query.text(0)}, {"phone", query.text(1)}, {"name", query.text(2)},
                        {"occurredAt", core::iso_moscow(query.integer(3))}});
    }
  }
  json branches = json::array();
  {
    // The main branch comes first, then the others by name.
    auto query = db.prepare("SELECT id, name FROM branches WHERE station_id = ?1 ORDER BY is_main DESC, name");
    query.bind(1, station);
    while (query.step()) branches.push_back({{"id", query.text(0)}, {"name", query.text(1)}});
  }
  json out = {{"items", items},           {"staff", staff_list(db, station)}, {"branches", branches},
              {"missedCalls", missed},    {"truncated", truncated},           {"filterNote", nullptr}};
  // The response is fully built before the commit, so every part comes from the same transaction.
  tx.commit();
  return http::json_reply(200, out);
}

// The board shape of one lead for the update reply: its calls are loaded, and its stage history is
// added oldest first, with the id breaking ties.
std::optional<json> board_lead_by_id(store::Connection& db, const std::string& station_id, const std::string& id) {
  auto query = db.prepare(kBoardSelect + "WHERE l.id = ?1 AND l.station_id = ?2");
  query.bind(1, id).bind(2, station_id);
  if (!query.step()) return std::nullopt;
  json lead = board_lead(query);
  query.run();
  lead["calls"] = lead_calls(db, station_id, id);
  json history = json::array();
  auto stages = db.prepare(
      "SELECT from_stage, to_stage, reason, created_at FROM lead_stage_history WHERE lead_id = ?1 AND station_id = ?2 "
      "ORDER BY created_at, id");
  stages.bind(1, id).bind(2, station_id);
  while (stages.step()) {
    history.push_back({{"fromStage", text_or_null(stages, 0)}, {"toStage", stages.text(1)},
                       {"reason", text_or_null(stages, 2)}, {"at", core::iso_moscow(stages.integer(3))}});
  }
  lead["stageHistory"] = std::move(history);
  return lead;
}

// Changes only the fields present in the body, each with its own UPDATE that also sets updated_at.
// An immediate transaction holds the write lock from the stage read to the reply.
http::Response update(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto stage = fields.code("stage", http::Presence::Optional,
                           {"NEW", "CONTACTED", "QUOTED", "BOOKED", "IN_PROGRESS", "WON", "LOST"});
  auto reason = fields.text("lostReason", http::Presence::Optional, 500);
  auto assignee = fields.text("assigneeId", http::Presence::Optional, 64);
  auto notes = fields.text("notes", http::Presence::Optional, 4000);
  auto next_text = fields.text("nextContactAt", http::Presence::Optional, 40);
  if (!fields.ok()) return *fields.error();
  std::optional<std::int64_t> next_contact;
  if (next_text && !next_text->empty()) {
    next_contact = core::parse_iso8601(*next_text);
    if (!next_contact) return http::error_reply(400, "VALIDATION_ERROR", "nextContactAt must be an ISO 8601 instant");
  }
  // An empty assigneeId is turned into nullopt, so the UPDATE below stores null and unassigns the
  // lead.
  if (assignee && assignee->empty()) assignee.reset();

  const std::string& station = scope.station_id;
  const std::string& id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  std::string current_stage;
  bool has_appointment = false;
  {
    auto query = db.prepare("SELECT stage, appointment_id FROM leads WHERE id = ?1 AND station_id = ?2");
    query.bind(1, id).bind(2, station);
    if (!query.step()) return http::error_reply(404, "LEAD_NOT_FOUND");
    current_stage = query.text(0);
    has_appointment = !query.is_null(1);
    query.run();
  }
  // These checks run only on an actual stage change. Resending the current stage skips them and
  // writes no history.
  if (stage && *stage != current_stage) {
    // BOOKED and IN_PROGRESS need an appointment already linked; otherwise the answer is 409.
    if ((*stage == "BOOKED" || *stage == "IN_PROGRESS") && !has_appointment) {
      return http::error_reply(409, "BOOK_FROM_CALENDAR_FIRST");
    }
    // LOST needs a lostReason of at least 2 bytes.
    if (*stage == "LOST" && (!reason || reason->size() < 2)) return http::error_reply(400, "LOST_REASON_REQUIRED");
  }
  // A non-empty assignee must be an active staff member of this station. An empty one skips the
  // check because it was reset above.
  if (body.contains("assigneeId") && assignee) {
    auto query = db.prepare("SELECT 1 FROM staff_members WHERE id = ?1 AND station_id = ?2 AND active = 1");
    query.bind(1, *assignee).bind(2, station);
    bool found = query.has_row();
    if (!found) return http::error_reply(400, "ASSIGNEE_NOT_FOUND");
  }
  std::int64_t now = core::now_ms();
  if (body.contains("assigneeId")) {
    db.prepare("UPDATE leads SET assignee_id = ?3, updated_at = ?4 WHERE id = ?1 AND station_id = ?2")
        .bind(1, id).bind(2, station).bind(3, assignee).bind(4, now).run();
  }
  if (body.contains("notes")) {
    // An empty notes string is stored as null.
    db.prepare("UPDATE leads SET notes = ?3, updated_at = ?4 WHERE id = ?1 AND station_id = ?2")
        .bind(1, id).bind(2, station).bind(3, notes && !notes->empty() ? notes : std::nullopt).bind(4, now).run();
  }
  if (body.contains("nextContactAt")) {
    // An empty or present-but-blank nextContactAt leaves next_contact unset, which clears the
    // stored time.
    db.prepare("UPDATE leads SET next_contact_at = ?3, updated_at = ?4 WHERE id = ?1 AND station_id = ?2")
        .bind(1, id).bind(2, station).bind(3, next_contact).bind(4, now).run();
  }
  if (stage && *stage != current_stage) {
    // The reason is passed on only for LOST. Other stage changes record none, even if lostReason
    // was sent.
    set_lead_stage(db, station, id, current_stage, *stage, *stage == "LOST" ? reason : std::nullopt, scope.user.id);
  }
  // Read back inside the same transaction, so the reply shows the lead exactly as written.
  json out = *board_lead_by_id(db, station, id);
  tx.commit();
  return http::json_reply(200, out);
}

// Logs a call on a lead of the station. occurred_at is always the server's current time, and
// duration must be between 0 and 86400 seconds.
http::Response add_call(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto direction = fields.code("direction", http::Presence::Required, {"OUTBOUND", "INBOUND"});
  auto outcome = fields.code("outcome", http::Presence::Required, {"ANSWERED", "MISSED", "NO_ANSWER", "BUSY", "OTHER"});
  auto notes = fields.text("notes", http::Presence::Optional, 2000);
  auto duration = fields.integer("durationSeconds", http::Presence::Optional, 0, 86400);
  if (!fields.ok()) return *fields.error();
  const std::string& station = scope.station_id;
  const std::string& id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  {
    auto query = db.prepare("SELECT 1 FROM leads WHERE id = ?1 AND station_id = ?2");
    query.bind(1, id).bind(2, station);
    bool found = query.has_row();
    if (!found) return http::error_reply(404, "LEAD_NOT_FOUND");
  }
  std::int64_t now = core::now_ms();
  // insert_lead_call also sets the lead's updated_at, so the lead rises in lists ordered by
  // update.
  std::string call_id = insert_lead_call(db, station, id, {*direction, *outcome, notes.value_or(""), duration, now});
  tx.commit();
  return http::json_reply(201, {{"id", call_id}, {"direction", *direction}, {"outcome", *outcome},
                                {"notes", notes.value_or("")}, {"durationSeconds", duration ? json(*duration) : json(nullptr)},
                                {"occurredAt", core::iso_moscow(now)}});
}

}  // namespace

// Every route needs the Leads capability. The PATCH and POST routes read a JSON object body.
void register_lead_board_routes(http::Router& router, ApiContext& ctx) {
  router.get("/partner/native-crm/leads/board", station_route(ctx, http::Capability::Leads, Body::None, board));
  router.patch("/partner/native-crm/leads/:id", station_route(ctx, http::Capability::Leads, Body::JsonObject, update));
  router.post("/partner/native-crm/leads/:id/calls", station_route(ctx, http::Capability::Leads, Body::JsonObject, add_call));
}

}  // namespace crmapi::api
