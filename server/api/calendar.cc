// The appointment calendar: free slots, the range and waiting leads, booking, changing and moving.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/calendar_rules.h"
#include "api/calendar_slots.h"
#include "api/staff_rules.h"
#include "api/records.h"
#include "core/crypto.h"
#include "core/phone.h"
#include "core/time.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// Most appointments a range reply carries; one more row is fetched to detect truncation.
constexpr int kRangeLimit = 1200;
// Largest allowed gap between from and to, in days; with both ends inclusive a reply can span 63
// days.
constexpr std::int64_t kMaxRangeDays = 62;
// Cap on waiting leads listed; the count in the reply is not capped.
constexpr int kWaitingLimit = 50;
constexpr std::int64_t kMinuteMs = 60LL * 1000;

// "2026-12-13" as the Moscow midnight of that day.
std::optional<std::int64_t> moscow_day(const std::string& text) {
  // Only exactly YYYY-MM-DD with dashes at positions 4 and 7 gets past this.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto instant = core::parse_iso8601(text + "T00:00:00+03:00");
  // Reading the instant back must give the same text, so an impossible date such as 2026-02-30
  // yields nullopt whether the parser rejects it or rolls it over.
  if (!instant || core::iso_moscow(*instant).substr(0, 10) != text) return std::nullopt;
  return instant;
}

std::optional<json> load_appointment(store::Connection& db, const std::string& station_id, const std::string& id) {
  // The station filter makes another station's appointment read as absent.
  auto query = db.prepare(std::string("SELECT ") + std::string(kAppointmentColumns) +
                          " FROM appointments a WHERE a.id = ?1 AND a.station_id = ?2");
  query.bind(1, id).bind(2, station_id);
  if (!query.step()) return std::nullopt;
  json out = appointment_json(query);
  query.run();
  return out;
}

// An appointment being moved: its own interval blocks nothing, its master goes along, and it stays in
// its branch.
struct MovingAppointment {
  std::string id;
  std::optional<std::string> master_id;
  std::optional<std::string> branch_id;
};

std::optional<MovingAppointment> moving_appointment(store::Connection& db, const std::string& station_id,
                                                    const std::string& id) {
  // The branch is the bay's, else the one stored on the appointment, else the master's; both joins
  // require the resource to belong to the same station.
  auto query = db.prepare(
      "SELECT a.id, a.master_id, COALESCE(bay.branch_id, a.branch_id, master.branch_id) FROM appointments a "
      "LEFT JOIN resources bay ON bay.id = a.resource_id AND bay.station_id = a.station_id "
      "LEFT JOIN resources master ON master.id = a.master_id AND master.station_id = a.station_id "
      "WHERE a.id = ?1 AND a.station_id = ?2");
  query.bind(1, id).bind(2, station_id);
  if (!query.step()) return std::nullopt;
  MovingAppointment out{query.text(0), query.opt_text(1), query.opt_text(2)};
  query.run();
  return out;
}

// Everything a free slot must keep clear of, from now on: the live bookings of the active bays (of the
// moved appointment's branch) and those of its master, leaving out the moved appointment itself.
// The master's shift (or the station's hours), lunch break and days off from today on.
MasterHours master_hours(store::Connection& db, const std::string& station_id, const std::string& master_id,
                         std::int64_t now) {
  Shift shift = master_shift(db, station_id, master_id);
  MasterHours hours{shift.week_days, shift.opens_minute, shift.closes_minute, shift.break_start_minute,
                    shift.break_end_minute, {}};
  // Only days off from today's Moscow date are fetched; each becomes its Moscow midnight, and one
  // that is not a valid YYYY-MM-DD is dropped.
  for (const std::string& day : master_days_off(db, master_id, moscow_date(now))) {
    if (auto start = moscow_day(day)) hours.days_off.push_back(*start);
  }
  return hours;
}

SlotSearch slot_search(store::Connection& db, const std::string& station_id, Schedule schedule, std::int64_t now,
                       int duration_min, const std::optional<MovingAppointment>& moving,
                       std::optional<std::string> master = std::nullopt) {
  // Bays, busy and blocked start empty and are filled below; master hours are set only when a
  // master applies.
  SlotSearch search{std::move(schedule), {}, {}, {}, now, duration_min, std::nullopt};
  // Only a move is restricted to its appointment's branch; a new booking may take a bay of any
  // branch.
  std::optional<std::string> branch = moving ? moving->branch_id : std::nullopt;
  {
    // Active POST bays, either without a branch or in an active branch, in display order by
    // sort_order then name.
    auto query = db.prepare(
        "SELECT id, name FROM resources WHERE station_id = ?1 AND kind = 'POST' AND active = 1 "
        "AND (?2 IS NULL OR branch_id = ?2) "
        "AND (branch_id IS NULL OR branch_id IN (SELECT id FROM branches WHERE active = 1)) ORDER BY sort_order, name");
    query.bind(1, station_id).bind(2, branch);
    while (query.step()) search.bays.push_back({query.text(0), query.text(1)});
  }
  std::string except = moving ? moving->id : std::string();
  // The moved appointment's own master overrides any master passed in.
  if (moving && moving->master_id) master = moving->master_id;
  if (master) search.master = master_hours(db, station_id, *master, now);
  // Every live booking still ending after now is busy for its bay; the fourth column flags those
  // of the chosen master, which also go to blocked. DONE bookings are not filtered here, only
  // CANCELLED.
  auto query = db.prepare(
      "SELECT resource_id, starts_at, ends_at, ?4 IS NOT NULL AND master_id = ?4 FROM appointments "
      "WHERE station_id = ?1 AND status <> 'CANCELLED' AND ends_at > ?2 AND id <> ?3");
  query.bind(1, station_id).bind(2, now).bind(3, except).bind(4, master);
  while (query.step()) {
    BusyInterval interval{query.text(0), query.integer(1), query.integer(2)};
    if (query.integer(3) != 0) search.blocked.push_back(interval);
    search.busy.push_back(std::move(interval));
  }
  return search;
}

json slot_json(const FreeSlot& slot, int duration_min) {
  // The slot id encodes bay and start; the end is start plus duration, e.g. 60 minutes adds
  // 3,600,000 ms.
  return {{"id", slot_id(slot.resource_id, slot.starts_at)},
          {"startsAt", core::iso_moscow(slot.starts_at)},
          {"endsAt", core::iso_moscow(slot.starts_at + duration_min * kMinuteMs)},
          {"resourceId", slot.resource_id},
          {"resourceName", slot.resource_name}};
}

// Free slots over the whole horizon, a day at a time: `days` lists the days with free slots and their
// number, `items` the slots of `day` (the first free day when none is asked for). With `appointmentId`
// the slots are those that appointment can move to.
http::Response slots(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto service = req.query_param("serviceId");
  // serviceId is accepted only empty or equal to the caller's station; any other value is 404.
  if (service && !service->empty() && *service != scope.station_id) {
    return http::error_reply(404, "SERVICE_NOT_FOUND");
  }
  Schedule schedule = load_schedule(db, scope.station_id);
  int duration = schedule.duration_min;
  // Only a string stoi consumes entirely is a number: "90" gives 90, while "90x" and out-of-range
  // text become 0 and fail the 15 to 480 check.
  if (auto text = req.query_param("durationMin"); text && !text->empty()) {
    try {
      std::size_t used = 0;
      duration = std::stoi(*text, &used);
      if (used != text->size()) duration = 0;
    } catch (const std::exception&) {
      duration = 0;
    }
    if (duration < 15 || duration > 480) {
      return http::error_reply(400, "VALIDATION_ERROR", "durationMin must be between 15 and 480");
    }
  }
  std::optional<std::int64_t> day;
  if (auto text = req.query_param("day"); text && !text->empty()) {
    // An invalid day is a 400 rather than being ignored.
    day = moscow_day(*text);
    if (!day) return http::error_reply(400, "VALIDATION_ERROR", "day must be a date YYYY-MM-DD");
  }
  std::optional<MovingAppointment> moving;
  if (auto id = req.query_param("appointmentId"); id && !id->empty()) {
    // The appointment must belong to this station; its branch and master then shape the search.
    moving = moving_appointment(db, scope.station_id, *id);
    if (!moving) return http::error_reply(404, "APPOINTMENT_NOT_FOUND");
  }
  // A master picked for the booking: only his working time is offered, and his bookings block every bay.
  std::optional<std::string> master;
  if (auto id = req.query_param("masterId"); id && !id->empty()) {
    // masterId must name an active master of this station.
    if (!active_resource(db, scope.station_id, *id, ResourceKind::Master)) return http::error_reply(404, "MASTER_NOT_FOUND");
    master = *id;
  }
  json items = json::array();
  json days = json::array();
  // A disabled calendar or an active external CRM answers 200 with nothing offered, not an error.
  if (!schedule.enabled || external_crm_blocks(db, scope.station_id)) {
    return http::json_reply(200, {{"day", nullptr}, {"days", days}, {"items", items}});
  }
  // One search built at the current instant serves both the day list and the slots of the chosen
  // day.
  SlotSearch search = slot_search(db, scope.station_id, std::move(schedule), core::now_ms(), duration, moving, master);
  for (const FreeDay& free : free_days(search)) {
    days.push_back({{"day", core::iso_moscow(free.day_start).substr(0, 10)}, {"count", free.slots}});
  }
  // With no day asked for, the first day with free slots is shown; if none exists, day stays
  // empty.
  if (!day && !days.empty()) day = moscow_day(days.front()["day"].get<std::string>());
  if (day) {
    for (const FreeSlot& slot : free_slots_on(search, *day)) items.push_back(slot_json(slot, duration));
  }
  // A requested day is echoed even when it has no slots; null only when none was asked and no day
  // is free.
  json shown = day ? json(core::iso_moscow(*day).substr(0, 10)) : json(nullptr);
  return http::json_reply(200, {{"day", shown}, {"days", days}, {"items", items}});
}

http::Response calendar_range(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto from = moscow_day(req.query_param("from").value_or(""));
  auto to = moscow_day(req.query_param("to").value_or(""));
  // Missing or malformed days are refused, from must not be after to, and the gap must not exceed
  // 62 days: 2026-01-01 to 2026-03-04 is exactly 62 days and passes.
  if (!from || !to || *to < *from || *to - *from > kMaxRangeDays * core::kDayMs) {
    return http::error_reply(400, "INVALID_RANGE", "from and to are days YYYY-MM-DD at most 62 days apart");
  }
  json appointments = json::array();
  bool truncated = false;
  {
    // Overlap test: starting before the midnight after to and ending after the midnight of from,
    // so bookings crossing either edge are included.
    auto query = db.prepare(std::string("SELECT ") + std::string(kAppointmentColumns) +
                                " FROM appointments a WHERE a.station_id = ?1 AND a.starts_at < ?2 AND a.ends_at > ?3 "
                                "ORDER BY a.starts_at, a.id LIMIT ?4");
    query.bind(1, scope.station_id).bind(2, *to + core::kDayMs).bind(3, *from).bind(4, kRangeLimit + 1);
    while (query.step()) {
      // The extra row fetched by the limit only sets truncated and is not added; continue rather
      // than break lets the statement run to its end.
      if (static_cast<int>(appointments.size()) == kRangeLimit) {
        truncated = true;
        continue;
      }
      appointments.push_back(appointment_json(query));
    }
  }
  json branches = json::array();
  {
    // All branches are listed, active or not, primary first.
    auto query = db.prepare("SELECT id, name FROM branches WHERE station_id = ?1 ORDER BY is_main DESC, name");
    query.bind(1, scope.station_id);
    while (query.step()) branches.push_back({{"id", query.text(0)}, {"name", query.text(1)}});
  }
  return http::json_reply(200, {{"appointments", appointments}, {"branches", branches}, {"truncated", truncated}});
}

http::Response waiting(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  // One shared FROM/WHERE, so the list and the count select the same leads: without an appointment
  // and not closed as WON or LOST.
  const char* where = " FROM leads WHERE station_id = ?1 AND appointment_id IS NULL AND stage NOT IN ('WON', 'LOST')";
  json items = json::array();
  {
    auto query = db.prepare(std::string("SELECT id, name, car_label, subject") + where +
                                " ORDER BY created_at DESC, id LIMIT ?2");
    // Newest first with id as tie-break, capped at kWaitingLimit.
    query.bind(1, scope.station_id).bind(2, kWaitingLimit);
    while (query.step()) {
      items.push_back(
          {{"id", query.text(0)}, {"name", query.text(1)}, {"carLabel", text_or_null(query, 2)}, {"subject", query.text(3)}});
    }
  }
  // The count is the total of matching leads, even when items stops at 50.
  auto count = db.prepare(std::string("SELECT COUNT(*)") + where);
  count.bind(1, scope.station_id);
  count.step();
  json out = {{"items", items}, {"count", count.integer(0)}};
  count.run();
  return http::json_reply(200, out);
}

struct LeadForBooking {
  std::string stage;
  std::string phone;
  std::optional<std::string> appointment_id;
  std::optional<std::string> customer_id;
  std::optional<std::string> vehicle_id;
};

std::optional<LeadForBooking> lead_for_booking(store::Connection& db, const std::string& station_id,
                                               const std::string& id) {
  auto query = db.prepare(
      "SELECT stage, phone, appointment_id, customer_id, vehicle_id FROM leads WHERE id = ?1 AND station_id = ?2");
  query.bind(1, id).bind(2, station_id);
  if (!query.step()) return std::nullopt;
  LeadForBooking lead{query.text(0), query.text(1), query.opt_text(2), query.opt_text(3), query.opt_text(4)};
  query.run();
  return lead;
}

// Normalised form when the phone parses, the text unchanged otherwise, so stored and compared
// phones share one form.
std::string phone_key(const std::string& phone) { return core::normalise_phone(phone).value_or(phone); }

// The SQL must use ?1 for the id and ?2 for the station.
bool row_exists(store::Connection& db, const char* sql, const std::string& id, const std::string& station_id) {
  auto query = db.prepare(sql);
  query.bind(1, id).bind(2, station_id);
  return query.has_row();
}

http::Response create(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto bay = fields.text("resourceId", http::Presence::Required, 64, 1);
  auto master = fields.text("masterId", http::Presence::Optional, 64);
  auto starts_text = fields.text("startsAt", http::Presence::Required, 40, 1);
  auto lead_id = fields.text("leadId", http::Presence::Optional, 64);
  // Duration 15 to 480 minutes and price 0 to 100,000,000 are enforced by the reader.
  auto duration = fields.integer("durationMin", http::Presence::Required, 15, 480);
  auto client = fields.text("clientName", http::Presence::Required, 120, 1);
  auto phone = fields.text("phone", http::Presence::Optional, 40);
  auto car = fields.text("carLabel", http::Presence::Optional, 160);
  auto work = fields.text("workLabel", http::Presence::Required, 200, 1);
  auto notes = fields.text("notes", http::Presence::Optional, 1000);
  auto customer = fields.text("customerId", http::Presence::Optional, 64);
  auto vehicle = fields.text("vehicleId", http::Presence::Optional, 64);
  auto price = fields.integer("priceRub", http::Presence::Optional, 0, 100'000'000);
  if (!fields.ok()) return *fields.error();
  auto starts = core::parse_iso8601(*starts_text);
  if (!starts) return http::error_reply(400, "VALIDATION_ERROR", "startsAt must be an ISO 8601 instant");
  // End is start plus whole minutes: 45 minutes adds 2,700,000 ms.
  std::int64_t ends = *starts + *duration * kMinuteMs;
  // Empty master and lead ids count as not given.
  if (master && master->empty()) master.reset();
  if (lead_id && lead_id->empty()) lead_id.reset();
  // Empty when no phone was sent, which also switches off the lead phone comparison below.
  std::string stored_phone = phone ? phone_key(*phone) : std::string();

  const std::string& station = scope.station_id;
  // Every check from here to the insert runs in one write transaction, so no other booking can
  // take the interval between the availability check and the insert.
  store::Transaction tx(db, store::TxMode::Immediate);
  if (external_crm_blocks(db, station)) return http::error_reply(409, "EXTERNAL_CRM_ACTIVE");
  Schedule schedule = load_schedule(db, station);
  if (!schedule.enabled) return http::error_reply(409, "CALENDAR_DISABLED");
  if (!within_working_hours(schedule, *starts, ends)) return http::error_reply(409, "OUTSIDE_WORKING_HOURS");
  // Bay and master must pass active_resource for this station and their kind.
  if (!active_resource(db, station, *bay, ResourceKind::Bay)) return http::error_reply(400, "RESOURCE_NOT_FOUND");
  if (master && !active_resource(db, station, *master, ResourceKind::Master)) {
    return http::error_reply(400, "MASTER_NOT_FOUND");
  }
  if (customer && !row_exists(db, "SELECT 1 FROM customers WHERE id = ?1 AND station_id = ?2", *customer, station)) {
    return http::error_reply(400, "CUSTOMER_NOT_FOUND");
  }
  if (vehicle && !row_exists(db, "SELECT 1 FROM vehicles WHERE id = ?1 AND station_id = ?2", *vehicle, station)) {
    return http::error_reply(400, "VEHICLE_NOT_FOUND");
  }

  std::optional<LeadForBooking> lead;
  if (lead_id) {
    lead = lead_for_booking(db, station, *lead_id);
    if (!lead) return http::error_reply(404, "LEAD_NOT_FOUND");
    // A lead already holding an appointment or closed as WON or LOST cannot be booked.
    if (lead->appointment_id || lead->stage == "WON" || lead->stage == "LOST") {
      return http::error_reply(409, "LEAD_NOT_BOOKABLE");
    }
    // Phones are compared only when both sides have one, each in normalised form.
    if (!lead->phone.empty() && !stored_phone.empty() && phone_key(lead->phone) != stored_phone) {
      return http::error_reply(409, "LEAD_PHONE_MISMATCH");
    }
    if (customer && lead->customer_id && *customer != *lead->customer_id) {
      return http::error_reply(409, "LEAD_CONTACT_MISMATCH");
    }
    // An absent customer is taken from the lead; the lead's vehicle is taken only when the
    // customer is the lead's own, e.g. a customer given for a lead without one keeps no vehicle
    // from it.
    if (!customer) customer = lead->customer_id;
    if (!vehicle && customer == lead->customer_id) vehicle = lead->vehicle_id;
  }
  // Checks the bay and, when given, the master over the new interval.
  if (interval_taken(db, station, *bay, master, *starts, ends)) return http::error_reply(409, "SLOT_TAKEN");

  std::string id = core::new_uuid();
  std::int64_t now = core::now_ms();
  std::optional<std::string> branch;
  {
    // The booking records the bay's branch, NULL when the bay has none.
    auto query = db.prepare("SELECT branch_id FROM resources WHERE id = ?1");
    query.bind(1, *bay);
    if (query.step()) branch = query.opt_text(0);
    query.run();
  }
  try {
    db.prepare(
          "INSERT INTO appointments (id, station_id, branch_id, resource_id, master_id, customer_id, vehicle_id, "
          "starts_at, ends_at, status, client_name, phone, car_label, work_label, notes, origin, price_rub, "
          "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'CONFIRMED', ?10, ?11, ?12, ?13, ?14, "
          "'CRM', ?15, ?16, ?16)")
        .bind(1, id).bind(2, station).bind(3, branch).bind(4, *bay).bind(5, master).bind(6, customer)
        .bind(7, vehicle).bind(8, *starts).bind(9, ends).bind(10, *client).bind(11, stored_phone)
        .bind(12, car.value_or("")).bind(13, *work).bind(14, notes.value_or("")).bind(15, price).bind(16, now)
        .run();
  } catch (const store::ConstraintError&) {
    // A constraint failure on the insert is reported as a taken slot rather than an error.
    return http::error_reply(409, "SLOT_TAKEN");
  }
  if (lead) {
    // COALESCE fills only the lead's empty customer and vehicle; values it already has are kept.
    db.prepare(
          "UPDATE leads SET appointment_id = ?3, customer_id = COALESCE(customer_id, ?4), "
          "vehicle_id = COALESCE(vehicle_id, ?5), updated_at = ?6 WHERE id = ?1 AND station_id = ?2")
        .bind(1, *lead_id).bind(2, station).bind(3, id).bind(4, customer).bind(5, vehicle).bind(6, now)
        .run();
    // A lead already at BOOKED is not moved again.
    if (lead->stage != "BOOKED") set_lead_stage(db, station, *lead_id, lead->stage, "BOOKED", std::nullopt, scope.user.id);
  }
  // Reread inside the transaction so the reply matches what was stored.
  json out = *load_appointment(db, station, id);
  tx.commit();
  return http::json_reply(201, out);
}

http::Response update(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto status = fields.code("status", http::Presence::Optional,
                            {"CONFIRMED", "ARRIVED", "IN_PROGRESS", "DONE", "CANCELLED"});
  auto notes = fields.text("notes", http::Presence::Optional, 1000);
  auto master = fields.text("masterId", http::Presence::Optional, 64);
  if (!fields.ok()) return *fields.error();
  // Key presence matters: an absent masterId keeps the current master, while an empty one removes
  // it.
  bool master_given = body.contains("masterId");
  if (master && master->empty()) master.reset();

  const std::string& station = scope.station_id;
  const std::string& id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  auto current = load_appointment(db, station, id);
  if (!current) return http::error_reply(404, "APPOINTMENT_NOT_FOUND");
  if (external_crm_blocks(db, station)) return http::error_reply(409, "EXTERNAL_CRM_ACTIVE");
  // A cancelled appointment cannot be edited at all, so it cannot be brought back by a status
  // change.
  if ((*current)["status"] == "CANCELLED") return http::error_reply(409, "APPOINTMENT_CANCELLED");

  // Start and end are reread from the loaded appointment's ISO text.
  std::int64_t starts = *core::parse_iso8601((*current)["startsAt"].get<std::string>());
  std::int64_t ends = *core::parse_iso8601((*current)["endsAt"].get<std::string>());
  // The master written back is the given one when the key was sent, otherwise the current one.
  std::optional<std::string> new_master =
      master_given ? master
                   : ((*current)["masterId"].is_null() ? std::nullopt
                                                       : std::optional<std::string>((*current)["masterId"]));
  std::string new_status = status.value_or((*current)["status"].get<std::string>());
  // Only a different master is checked; the interval check is skipped when the same request
  // cancels, and the appointment's own id is excluded so it does not clash with itself.
  if (master_given && master && *master != (*current)["masterId"]) {
    if (!active_resource(db, station, *master, ResourceKind::Master)) return http::error_reply(400, "MASTER_NOT_FOUND");
    if (new_status != "CANCELLED" &&
        interval_taken(db, station, (*current)["resourceId"].get<std::string>(), master, starts, ends, id)) {
      return http::error_reply(409, "SLOT_TAKEN");
    }
  }
  // Status is always written, unchanged when not given; COALESCE keeps the old notes when none
  // were sent.
  db.prepare(
        "UPDATE appointments SET status = ?3, notes = COALESCE(?4, notes), master_id = ?5, updated_at = ?6 "
        "WHERE id = ?1 AND station_id = ?2")
      .bind(1, id).bind(2, station).bind(3, new_status).bind(4, notes).bind(5, new_master).bind(6, core::now_ms())
      .run();
  if (new_status == "CANCELLED") release_lead_of_cancelled(db, station, id, scope.user.id);
  // The lead booked for this appointment follows the car into work.
  if (new_status == "IN_PROGRESS") {
    // Only a lead still at BOOKED follows the appointment into IN_PROGRESS.
    auto lead = db.prepare("SELECT id FROM leads WHERE appointment_id = ?1 AND station_id = ?2 AND stage = 'BOOKED'");
    lead.bind(1, id).bind(2, station);
    std::optional<std::string> lead_id;
    if (lead.step()) lead_id = lead.text(0);
    lead.run();
    if (lead_id) set_lead_stage(db, station, *lead_id, "BOOKED", "IN_PROGRESS", std::nullopt, scope.user.id);
  }
  json out = *load_appointment(db, station, id);
  tx.commit();
  return http::json_reply(200, out);
}

http::Response move(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  http::FieldReader fields(body);
  auto slot_text = fields.text("slotId", http::Presence::Required, 120, 1);
  auto expected_text = fields.text("expectedStartsAt", http::Presence::Required, 40, 1);
  if (!fields.ok()) return *fields.error();
  // The slot id carries the target bay and start.
  auto slot = parse_slot_id(*slot_text);
  auto expected = core::parse_iso8601(*expected_text);
  if (!slot) return http::error_reply(400, "VALIDATION_ERROR", "slotId is not a slot");
  if (!expected) return http::error_reply(400, "VALIDATION_ERROR", "expectedStartsAt must be an ISO 8601 instant");

  const std::string& station = scope.station_id;
  const std::string& id = req.params.at("id");
  store::Transaction tx(db, store::TxMode::Immediate);
  auto current = load_appointment(db, station, id);
  if (!current) return http::error_reply(404, "APPOINTMENT_NOT_FOUND");
  if (external_crm_blocks(db, station)) return http::error_reply(409, "EXTERNAL_CRM_ACTIVE");
  const std::string status = (*current)["status"];
  // Finished, cancelled and request-linked appointments (non-null requestId) cannot be moved.
  if (status == "DONE" || status == "CANCELLED" || !(*current)["requestId"].is_null()) {
    return http::error_reply(409, "APPOINTMENT_NOT_MOVABLE");
  }
  // The appointment keeps its length; only bay and start change.
  std::int64_t length = *core::parse_iso8601((*current)["endsAt"].get<std::string>()) -
                        *core::parse_iso8601((*current)["startsAt"].get<std::string>());
  std::int64_t starts = slot->starts_at;
  // The move takes a slot only while the picker would still offer it.
  Schedule schedule = load_schedule(db, station);
  bool still_free = false;
  // expectedStartsAt must equal the slot's start, and the length must be whole minutes: 90 minutes
  // is 5,400,000 ms and searches with duration 90.
  if (schedule.enabled && *expected == starts && length % kMinuteMs == 0) {
    // Searching as the moved appointment frees its own interval, keeps it in its branch and
    // applies its master's hours and bookings.
    SlotSearch search = slot_search(db, station, std::move(schedule), core::now_ms(),
                                    static_cast<int>(length / kMinuteMs), moving_appointment(db, station, id));
    // The target start and bay must be among that day's offered slots, computed now.
    auto offered = free_slots_on(search, core::moscow_day_start(starts));
    still_free = std::any_of(offered.begin(), offered.end(), [&](const FreeSlot& free) {
      return free.starts_at == starts && free.resource_id == slot->resource_id;
    });
  }
  // A changed request, disabled calendar or taken slot all collapse into one 409.
  if (!still_free) return http::error_reply(409, "SLOT_TAKEN_OR_CHANGED");
  std::optional<std::string> branch;
  {
    // The branch follows the new bay.
    auto query = db.prepare("SELECT branch_id FROM resources WHERE id = ?1");
    query.bind(1, slot->resource_id);
    if (query.step()) branch = query.opt_text(0);
    query.run();
  }
  try {
    db.prepare(
          "UPDATE appointments SET resource_id = ?3, branch_id = ?4, starts_at = ?5, ends_at = ?6, updated_at = ?7 "
          "WHERE id = ?1 AND station_id = ?2")
        .bind(1, id).bind(2, station).bind(3, slot->resource_id).bind(4, branch).bind(5, starts)
        .bind(6, starts + length).bind(7, core::now_ms())
        .run();
  } catch (const store::ConstraintError&) {
    // A constraint failure on the update is reported the same way as a lost slot.
    return http::error_reply(409, "SLOT_TAKEN_OR_CHANGED");
  }
  json out = *load_appointment(db, station, id);
  tx.commit();
  return http::json_reply(200, out);
}

}  // namespace

void register_calendar_routes(http::Router& router, ApiContext& ctx) {
  // Reads need the Calendar capability and changes need Appointments; the slot search sits outside
  // the /partner prefix.
  router.get("/native-crm/slots", station_route(ctx, http::Capability::Calendar, Body::None, slots));
  router.get("/partner/native-crm/appointments-calendar", station_route(ctx, http::Capability::Calendar, Body::None, calendar_range));
  router.get("/partner/native-crm/appointments-waiting", station_route(ctx, http::Capability::Calendar, Body::None, waiting));
  router.post("/partner/native-crm/appointments", station_route(ctx, http::Capability::Appointments, Body::JsonObject, create));
  router.patch("/partner/native-crm/appointments/:id", station_route(ctx, http::Capability::Appointments, Body::JsonObject, update));
  router.post("/partner/native-crm/appointments/:id/move", station_route(ctx, http::Capability::Appointments, Body::JsonObject, move));
}

}  // namespace crmapi::api
