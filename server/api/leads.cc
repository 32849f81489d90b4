// Leads: the counters of the top bar, creation and reading one lead.
#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/lead_intake.h"
#include "api/notifications.h"
#include "api/records.h"
#include "core/crypto.h"
#include "core/phone.h"
#include "core/time.h"
#include "http/json_body.h"
#include "store/operation_tokens.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Reads one lead of the station, with its appointment start and work order from LEFT JOINs scoped
// to the same station. The result columns continue after kLeadColumns at indexes 17–19. totalRub
// stays null when no order is joined.
std::optional<json> load_lead(store::Connection& db, const std::string& station_id, const std::string& lead_id) {
  auto query = db.prepare(std::string("SELECT ") + std::string(kLeadColumns) +
                          ", a.starts_at, w.id, w.number FROM leads l "
                          "LEFT JOIN appointments a ON a.id = l.appointment_id AND a.station_id = l.station_id "
                          "LEFT JOIN work_orders w ON w.appointment_id = a.id AND w.station_id = l.station_id "
                          "WHERE l.id = ?1 AND l.station_id = ?2");
  query.bind(1, lead_id).bind(2, station_id);
  if (!query.step()) return std::nullopt;
  json lead = lead_json(query);
  lead["appointmentStartsAt"] = time_or_null(query, 17);
  lead["orderId"] = text_or_null(query, 18);
  lead["orderNumber"] = integer_or_null(query, 19);
  // The order id is kept as an optional so that the totals are queried only when an order exists.
  std::optional<std::string> order_id = query.opt_text(18);
  query.run();
  lead["totalRub"] = nullptr;
  if (order_id) {
    // Each line is rounded to whole roubles before summing. COALESCE turns an order with no lines
    // into 0 rather than NULL.
    auto total = db.prepare(
        "SELECT COALESCE(SUM(CAST(ROUND(quantity * price_rub) AS INTEGER)), 0) FROM work_order_lines "
        "WHERE order_id = ?1 AND station_id = ?2");
    total.bind(1, *order_id).bind(2, station_id);
    total.step();
    std::int64_t lines = total.integer(0);
    total.run();
    auto discount = db.prepare("SELECT discount_rub FROM work_orders WHERE id = ?1");
    discount.bind(1, *order_id);
    discount.step();
    lead["totalRub"] = std::max<std::int64_t>(0, lines - discount.integer(0));
    discount.run();
  }
  lead["calls"] = lead_calls(db, station_id, lead_id);
  return lead;
}

// The top-bar counters come from one pass over the station's leads. COALESCE makes both counts 0
// for a station with no leads, because SUM over zero rows is NULL.
http::Response summary(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // Overdue counts only open leads (not WON or LOST) whose next contact time is set and already
  // past at the moment of the request.
  auto query = db.prepare(
      "SELECT "
      " COALESCE(SUM(CASE WHEN next_contact_at IS NOT NULL AND next_contact_at < ?2 AND stage NOT IN ('WON', 'LOST') "
      "   THEN 1 ELSE 0 END), 0), "
      " COALESCE(SUM(CASE WHEN stage = 'NEW' THEN 1 ELSE 0 END), 0) "
      "FROM leads WHERE station_id = ?1");
  query.bind(1, scope.station_id).bind(2, core::now_ms());
  query.step();
  json out = {{"overdue", query.integer(0)}, {"newLeads", query.integer(1)}};
  query.run();
  return http::json_reply(200, out);
}

// Validates the form (name and subject are required, at least 2 characters), then inserts the
// lead. When a token is given, the insert goes through store::run_once.
http::Response create(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto name = fields.text("name", http::Presence::Required, 120, 2);
  auto phone = fields.text("phone", http::Presence::Optional, 40);
  auto subject = fields.text("subject", http::Presence::Required, 1000, 2);
  auto car_label = fields.text("carLabel", http::Presence::Optional, 120);
  auto source = fields.code("source", http::Presence::Optional,
                            {"MANUAL", "PHONE", "WEBSITE", "WALKIN", "MESSENGER", "OTHER"});
  auto token = fields.text("token", http::Presence::Optional, 100);
  if (!fields.ok()) return *fields.error();

  // A phone that normalise_phone cannot handle is stored as typed; an absent phone is stored as an
  // empty string, not null.
  std::string stored_phone = phone ? core::normalise_phone(*phone).value_or(*phone) : std::string();
  auto write = [&](store::Connection& db) -> store::OperationOutcome {
    // An empty carLabel is stored as null, and a missing source becomes MANUAL.
    NewLead lead{*name, stored_phone, *subject, car_label && !car_label->empty() ? car_label : std::nullopt,
                 source.value_or("MANUAL"), std::nullopt};
    std::string id = insert_lead(db, scope.station_id, lead);
    // The lead was inserted on this same connection just before, so load_lead finds it and the
    // dereference holds.
    return {201, *load_lead(db, scope.station_id, id)};
  };

  store::OperationOutcome outcome;
  // An empty token is treated like no token. Otherwise the write runs through run_once under the
  // operation name lead.create, and the token itself is erased from the data handed along with it.
  if (token && !token->empty()) {
    json data = body;
    data.erase("token");
    outcome = store::run_once(db, scope.station_id, *token, "lead.create", data, "TOKEN_REUSED", write);
  } else {
    outcome = write(db);
  }
  return http::json_reply(outcome.status, outcome.body);
}

// The station's leads to choose from (the register's communication log), the latest changed first;
// a station with more than the list holds gets `truncated`.
http::Response list(const StationCall& call) {
  // One row beyond the limit is fetched only to detect overflow. With 2001 leads, 2000 items are
  // returned and truncated is true.
  constexpr int kListLimit = 2000;
  auto& [ctx, req, db, scope, body] = call;
  auto query = db.prepare(std::string("SELECT ") + std::string(kLeadColumns) +
                          " FROM leads l WHERE l.station_id = ?1 ORDER BY l.updated_at DESC, l.id LIMIT ?2");
  query.bind(1, scope.station_id).bind(2, kListLimit + 1);
  json items = json::array();
  bool truncated = false;
  while (query.step()) {
    if (items.size() == kListLimit) {
      truncated = true;
      break;
    }
    items.push_back(lead_json(query));
  }
  query.run();
  return http::json_reply(200, {{"items", std::move(items)}, {"truncated", truncated}});
}

// Answers 404 both for an unknown id and for a lead of another station, since load_lead filters by
// station.
http::Response get_one(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto lead = load_lead(db, scope.station_id, req.params.at("id"));
  if (!lead) return http::error_reply(404, "LEAD_NOT_FOUND");
  return http::json_reply(200, *lead);
}

}  // namespace

// Inserts the lead in stage NEW with created_at and updated_at both set to the same instant (?9),
// then notifies the station. It opens no transaction of its own.
std::string insert_lead(store::Connection& db, const std::string& station_id, const NewLead& lead) {
  std::string id = core::new_uuid();
  std::int64_t now = core::now_ms();
  db.prepare(
        "INSERT INTO leads (id, station_id, name, phone, subject, car_label, source, stage, customer_id, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'NEW', ?8, ?9, ?9)")
      .bind(1, id)
      .bind(2, station_id)
      .bind(3, lead.name)
      .bind(4, lead.phone)
      .bind(5, lead.subject)
      .bind(6, lead.car_label)
      .bind(7, lead.source)
      .bind(8, lead.customer_id)
      .bind(9, now)
      .run();
  // The notification links to the leads screen with this lead preselected through its id.
  notify_station(db, station_id, "LEAD_NEW", "Новая заявка", lead.name + " — " + lead.subject, "/leads?leadId=" + id);
  return id;
}

// Besides the call row, sets the lead's updated_at to the current time, not to the call's
// occurred_at. This moves the lead to the top of the list ordered by updated_at.
std::string insert_lead_call(store::Connection& db, const std::string& station_id, const std::string& lead_id,
                             const NewCall& call) {
  std::string call_id = core::new_uuid();
  db.prepare(
        "INSERT INTO lead_calls (id, station_id, lead_id, direction, outcome, notes, duration_seconds, occurred_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .bind(1, call_id).bind(2, station_id).bind(3, lead_id).bind(4, call.direction).bind(5, call.outcome)
      .bind(6, call.notes).bind(7, call.duration_seconds).bind(8, call.occurred_at)
      .run();
  db.prepare("UPDATE leads SET updated_at = ?3 WHERE id = ?1 AND station_id = ?2")
      .bind(1, lead_id).bind(2, station_id).bind(3, core::now_ms()).run();
  return call_id;
}

// Joins the call to the newest open lead with exactly this phone string, or creates a PHONE lead.
// Either way, the call row is written through insert_lead_call on the caller's connection.
PhoneCallPlacement place_phone_call(store::Connection& db, const std::string& station_id, const std::string& phone,
                                    const NewCall& call) {
  PhoneCallPlacement out;
  {
    // The newest is picked here rather than by ORDER BY ... LIMIT 1, which lets SQLite walk every lead of
    // the station in creation order instead of seeking the few with this phone.
    auto open = db.prepare(
        "SELECT id, created_at FROM leads WHERE station_id = ?1 AND phone = ?2 AND stage NOT IN ('WON', 'LOST')");
    open.bind(1, station_id).bind(2, phone);
    // Starting at 0 is harmless: the empty lead_id test takes the first row whatever its
    // created_at is.
    std::int64_t newest = 0;
    while (open.step()) {
      std::int64_t created_at = open.integer(1);
      std::string id = open.text(0);
      // Later created_at wins, and on a tie the smaller id wins. Leads created at 100 and 200 give
      // the one at 200; two created at 200 give the lexically smaller id.
      if (out.lead_id.empty() || created_at > newest || (created_at == newest && id < out.lead_id)) {
        out.lead_id = std::move(id);
        newest = created_at;
      }
    }
  }
  if (out.lead_id.empty()) {
    NewLead lead;
    lead.phone = phone;
    // The phone serves as the name until a customer with this phone is found.
    lead.name = phone;
    lead.source = "PHONE";
    // MISSED or NO_ANSWER gives the missed-call subject whatever the direction. Other outcomes are
    // labelled inbound or outgoing by direction.
    bool missed = call.outcome == "MISSED" || call.outcome == "NO_ANSWER";
    lead.subject = missed ? "Пропущенный звонок" : call.direction == "INBOUND" ? "Входящий звонок" : "Исходящий звонок";
    // When several customers share the phone, the one with the smallest id is linked.
    auto customer = db.prepare("SELECT id, name FROM customers WHERE station_id = ?1 AND phone = ?2 ORDER BY id LIMIT 1");
    customer.bind(1, station_id).bind(2, phone);
    if (customer.step()) {
      lead.customer_id = customer.text(0);
      lead.name = customer.text(1);
    }
    customer.run();
    out.lead_id = insert_lead(db, station_id, lead);
    out.new_lead = true;
  }
  out.call_id = insert_lead_call(db, station_id, out.lead_id, call);
  return out;
}

// All four routes require the Leads capability. Only creation reads a JSON object body.
void register_lead_routes(http::Router& router, ApiContext& ctx) {
  router.get("/partner/native-crm/leads/summary", station_route(ctx, http::Capability::Leads, Body::None, summary));
  router.get("/partner/native-crm/leads", station_route(ctx, http::Capability::Leads, Body::None, list));
  router.post("/partner/native-crm/leads", station_route(ctx, http::Capability::Leads, Body::JsonObject, create));
  router.get("/partner/native-crm/leads/:id", station_route(ctx, http::Capability::Leads, Body::None, get_one));
}

}  // namespace crmapi::api
