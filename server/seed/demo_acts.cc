/*
 * Seeds demo intake acts and payroll data for one station. Rows are written directly with SQL but
 * shaped as the API would leave them: photos go through write_upload, snapshots are hashed with
 * snapshot_digest, and order numbers come from the station's counter. Each work order gets an
 * appointment in the station's first bay, one work line and a status-history entry. Photos are
 * written before the acts that use them, because each act keeps its own copies of the order's
 * photo bytes. The payroll part fixes last month's statement for one mechanic and pays half of it.
 */
#include "seed/demo_acts.h"

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/moscow_dates.h"
#include "api/order_acts.h"
#include "api/payroll.h"
#include "api/uploads.h"
#include "core/crypto.h"
#include "core/time.h"
#include "seed/demo_photos.h"

namespace crmapi::seed {

namespace {

using nlohmann::json;

constexpr std::int64_t kHourMs = 3600 * 1000;

// Read from one row. label joins the vehicle's label and plate with a space.
struct LinkedCar {
  std::string customer;
  std::string vehicle;
  std::string label;
  std::string client_name;
  std::string phone;
};

// Matches the plate only on a vehicle linked to a marketplace car. With none, it returns nullopt
// and seed_demo_acts seeds nothing.
std::optional<LinkedCar> linked_car(store::Connection& db, const std::string& station, const char* plate) {
  auto row = db.prepare(
      "SELECT c.id, v.id, v.label || ' ' || v.plate, c.name, c.phone FROM vehicles v JOIN customers c ON c.id = v.customer_id "
      "WHERE v.station_id = ?1 AND v.plate = ?2 AND v.marketplace_car_id IS NOT NULL");
  row.bind(1, station).bind(2, plate);
  if (!row.step()) return std::nullopt;
  LinkedCar out{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4)};
  row.run();
  return out;
}

// status is the work order status and also decides the appointment status. days_ago and hour place
// the start relative to the start of the Moscow day.
struct OrderSeed {
  const char* status;
  int days_ago;
  int hour;
  const char* work;
  std::int64_t mileage_km;
  const char* fuel;
  const char* notes;
};

std::string insert_order(store::Connection& db, const std::string& station, const LinkedCar& car, const OrderSeed& seed,
                         std::int64_t now) {
  std::string bay;
  {
    // The first POST resource by sort_order; the station is expected to have one.
    auto row = db.prepare("SELECT id FROM resources WHERE station_id = ?1 AND kind = 'POST' ORDER BY sort_order LIMIT 1");
    row.bind(1, station);
    row.step();
    bay = row.text(0);
    row.run();
  }
  // Example: days_ago 20 and hour 10 give 10:00 on the Moscow day twenty days before now's day.
  std::int64_t starts = core::moscow_day_start(now) - seed.days_ago * core::kDayMs + seed.hour * kHourMs;
  // Appointments of the first bay must not overlap: an hour at the day's latest free time.
  for (int attempt = 0; attempt < 48; ++attempt) {
    auto busy = db.prepare(
        "SELECT 1 FROM appointments WHERE resource_id = ?1 AND status <> 'CANCELLED' AND starts_at < ?3 AND ends_at > ?2");
    busy.bind(1, bay).bind(2, starts).bind(3, starts + kHourMs);
    if (!busy.has_row()) break;
    starts += kHourMs / 2;
  }
  std::string appointment = core::new_uuid();
  // CLOSED and READY orders get a DONE appointment; every other status gets IN_PROGRESS.
  const bool done = std::string_view(seed.status) == "CLOSED";
  db.prepare(
        "INSERT INTO appointments (id, station_id, branch_id, resource_id, customer_id, vehicle_id, starts_at, ends_at, status, "
        "client_name, phone, car_label, work_label, created_at, updated_at) VALUES (?1, ?2, (SELECT branch_id FROM resources "
        "WHERE id = ?3), ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?6, ?6)")
      .bind(1, appointment).bind(2, station).bind(3, bay).bind(4, car.customer).bind(5, car.vehicle).bind(6, starts)
      .bind(7, starts + kHourMs).bind(8, done || std::string_view(seed.status) == "READY" ? "DONE" : "IN_PROGRESS").bind(9, car.client_name).bind(10, car.phone)
      .bind(11, car.label).bind(12, seed.work).run();
  std::int64_t number = 0;
  {
    // Takes the station's counter in one statement: it increments it and returns the value from
    // before the increment, so the first order gets the counter's initial value.
    auto next = db.prepare("UPDATE stations SET next_order_number = next_order_number + 1 WHERE id = ?1 RETURNING next_order_number - 1");
    next.bind(1, station);
    next.step();
    number = next.integer(0);
    next.run();
  }
  std::string order = core::new_uuid();
  // closed_at is set, three hours after the start, only for CLOSED orders; created_at and
  // updated_at are both the start.
  db.prepare(
        "INSERT INTO work_orders (id, station_id, number, appointment_id, status, mileage_km, fuel_level, complaint, "
        "created_at, updated_at, closed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, ?10)")
      .bind(1, order).bind(2, station).bind(3, number).bind(4, appointment).bind(5, seed.status).bind(6, seed.mileage_km)
      .bind(7, seed.fuel).bind(8, seed.notes).bind(9, starts)
      .bind(10, done ? std::optional<std::int64_t>(starts + 3 * kHourMs) : std::nullopt).run();
  // One work line per order: quantity 1 at 3500 rubles, titled with the seed's work label.
  db.prepare(
        "INSERT INTO work_order_lines (id, station_id, order_id, kind, title, quantity, price_rub, created_at) "
        "VALUES (?1, ?2, ?3, 'WORK', ?4, 1, 3500, ?5)")
      .bind(1, core::new_uuid()).bind(2, station).bind(3, order).bind(4, seed.work).bind(5, starts).run();
  db.prepare(
        "INSERT INTO work_order_status_history (id, station_id, order_id, from_status, to_status, created_at) "
        "VALUES (?1, ?2, ?3, NULL, ?4, ?5)")
      .bind(1, core::new_uuid()).bind(2, station).bind(3, order).bind(4, seed.status).bind(5, starts).run();
  return order;
}

// The bytes stay in memory so each act can write its own copies and hash the same content.
struct IntakePhoto {
  std::string caption;
  std::string bytes;
};

// Intake photos of an order written under the uploads folder, with their rows, as an upload makes them.
std::vector<IntakePhoto> add_order_photos(store::Connection& db, const std::string& station, const std::string& order,
                                          const std::filesystem::path& uploads, int first_variant,
                                          const std::vector<const char*>& captions, std::int64_t at) {
  // Variants are numbered consecutively from first_variant, one per caption. A failed write skips
  // that photo, with no row and no entry in the result, but the variant still advances. file_name
  // stores the path relative to the uploads folder.
  std::vector<IntakePhoto> out;
  int variant = first_variant;
  for (const char* caption : captions) {
    IntakePhoto photo{caption, intake_picture_png(variant++)};
    std::string relative = "orders/" + station + "/" + core::new_uuid() + ".png";
    auto file = api::write_upload(uploads, relative, photo.bytes);
    if (!file) continue;
    file->keep();
    db.prepare(
          "INSERT INTO work_order_photos (id, station_id, order_id, file_name, media_type, size_bytes, caption, created_at) "
          "VALUES (?1, ?2, ?3, ?4, 'image/png', ?5, ?6, ?7)")
        .bind(1, core::new_uuid()).bind(2, station).bind(3, order).bind(4, relative)
        .bind(5, static_cast<std::int64_t>(photo.bytes.size())).bind(6, photo.caption).bind(7, at).run();
    out.push_back(std::move(photo));
  }
  return out;
}

// The act's own copies of the photos (as sending makes them) and their snapshot entries.
nlohmann::json copy_act_photos(store::Connection& db, const std::string& station, const std::string& act,
                               const std::vector<IntakePhoto>& photos, const std::optional<std::filesystem::path>& uploads) {
  json entries = json::array();
  // Without an uploads folder the result is empty, and insert_act then keeps the snapshot it first
  // wrote.
  if (!uploads) return entries;
  int sort = 0;
  for (const IntakePhoto& photo : photos) {
    std::string id = core::new_uuid();
    std::string relative = "acts/" + station + "/" + id + ".png";
    auto file = api::write_upload(*uploads, relative, photo.bytes);
    if (!file) continue;
    file->keep();
    // The checksum of the bytes goes both into the photo row and into the snapshot entry.
    // sort_order counts only the photos actually written.
    std::string digest = core::sha256_hex(photo.bytes);
    db.prepare(
          "INSERT INTO intake_act_photos (id, act_id, station_id, file_name, media_type, caption, sha256, sort_order) "
          "VALUES (?1, ?2, ?3, ?4, 'image/png', ?5, ?6, ?7)")
        .bind(1, id).bind(2, act).bind(3, station).bind(4, relative).bind(5, photo.caption).bind(6, digest)
        .bind(7, sort++).run();
    entries.push_back({{"id", id}, {"caption", photo.caption}, {"sha256", digest}});
  }
  return entries;
}

// Each call is one revision of an act for an order. decided_at is one hour after sent_at for every
// status except PENDING. A null comment is stored as NULL.
void insert_act(store::Connection& db, const std::string& station, const LinkedCar& car, const std::string& client,
                const std::string& order, const OrderSeed& seed, int revision, const char* status, const char* comment,
                std::int64_t sent_at, const std::vector<IntakePhoto>& photos,
                const std::optional<std::filesystem::path>& uploads) {
  std::int64_t number = 0;
  {
    // The order number shown in the snapshot is read back from the order row.
    auto row = db.prepare("SELECT number FROM work_orders WHERE id = ?1");
    row.bind(1, order);
    row.step();
    number = row.integer(0);
    row.run();
  }
  const std::string act = core::new_uuid();
  // Photos start empty because their rows need the act's id. sentAt is sent_at in Moscow ISO form.
  json snapshot = {{"orderId", order},         {"orderNumber", number},        {"revision", revision},
                   {"customerId", car.customer}, {"vehicleId", car.vehicle},   {"vehicleLabel", car.label},
                   {"workLabel", seed.work},   {"mileageKm", seed.mileage_km}, {"fuelLevel", seed.fuel},
                   {"intakeNotes", seed.notes}, {"photos", json::array()},     {"sentAt", core::iso_moscow(sent_at)}};
  std::optional<std::string> kept_comment;
  if (comment) kept_comment = comment;
  std::optional<std::int64_t> decided;
  if (std::string_view(status) != "PENDING") decided = sent_at + kHourMs;
  db.prepare(
        "INSERT INTO intake_acts (id, station_id, order_id, customer_id, vehicle_id, client_user_id, revision, status, "
        "snapshot, digest, client_comment, created_at, decided_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)")
      .bind(1, act).bind(2, station).bind(3, order).bind(4, car.customer).bind(5, car.vehicle).bind(6, client)
      .bind(7, revision).bind(8, status).bind(9, snapshot.dump()).bind(10, api::acts::snapshot_digest(snapshot))
      .bind(11, kept_comment).bind(12, sent_at).bind(13, decided).run();
  // The photo rows follow their act; the snapshot and its digest are then written once more with them.
  snapshot["photos"] = copy_act_photos(db, station, act, photos, uploads);
  // With no photos copied, the stored snapshot and digest already match. Otherwise both are
  // rewritten so the digest also covers the photo entries.
  if (snapshot["photos"].empty()) return;
  db.prepare("UPDATE intake_acts SET snapshot = ?2, digest = ?3 WHERE id = ?1")
      .bind(1, act).bind(2, snapshot.dump()).bind(3, api::acts::snapshot_digest(snapshot)).run();
}

}  // namespace

// Returns silently when the station has no linked car with this plate. The customer record is then
// pointed at the client's account.
void seed_demo_acts(store::Connection& db, const std::string& station_id, const std::string& client_user_id,
                    std::int64_t now, const std::optional<std::filesystem::path>& uploads_dir) {
  auto car = linked_car(db, station_id, "Х666АВ799");
  if (!car) return;
  db.prepare("UPDATE customers SET marketplace_user_id = ?2 WHERE id = ?1").bind(1, car->customer).bind(2, client_user_id).run();
  // Without an uploads folder no photos are made, so every act is seeded with an empty photo list.
  auto photos = [&](const std::string& order, int first_variant, const std::vector<const char*>& captions, std::int64_t at) {
    if (!uploads_dir) return std::vector<IntakePhoto>{};
    return add_order_photos(db, station_id, order, *uploads_dir, first_variant, captions, at);
  };

  // READY order from twenty days ago with two acts on the same photos. Revision 1 is disputed with
  // a client comment; revision 2, sent five hours later, is approved. Each revision writes its own
  // copies.
  const OrderSeed approved{"READY", 20, 10, "Замена тормозных колодок", 12400, "HALF",
                           "Скол на лобовом стекле справа.\nЦарапина на заднем бампере."};
  std::string first = insert_order(db, station_id, *car, approved, now);
  // 11:00 on that day, an hour after the order's nominal 10:00 start; the photos are dated half an
  // hour before sending.
  std::int64_t sent = core::moscow_day_start(now) - 20 * core::kDayMs + 11 * kHourMs;
  auto first_photos = photos(first, 0, {"Лобовое стекло, скол справа", "Задний бампер"}, sent - kHourMs / 2);
  insert_act(db, station_id, *car, client_user_id, first, approved, 1, "DISPUTED", "Скола на стекле не было, он появился после мойки.",
             sent, first_photos, uploads_dir);
  insert_act(db, station_id, *car, client_user_id, first, approved, 2, "APPROVED", nullptr, sent + 5 * kHourMs, first_photos,
             uploads_dir);

  const OrderSeed pending{"IN_PROGRESS", 1, 12, "Диагностика подвески", 15100, "QUARTER", "Вмятина на левой передней двери."};
  std::string second = insert_order(db, station_id, *car, pending, now);
  // Sent 20 hours before now for an order placed at 12:00 the previous Moscow day. This act stays
  // PENDING, so it has no decided_at.
  std::int64_t pending_sent = now - 20 * kHourMs;
  // Variants 5 and 6; the second photo has an empty caption.
  auto second_photos = photos(second, 5, {"Левая передняя дверь", ""}, pending_sent - kHourMs / 2);
  insert_act(db, station_id, *car, client_user_id, second, pending, 1, "PENDING", nullptr, pending_sent, second_photos,
             uploads_dir);

  // An OPEN order at 9:00 today with intake data and photos, but no act.
  const OrderSeed unsent{"OPEN", 0, 9, "Замена масла и фильтров", 15200, "THREE_QUARTERS", "Без видимых повреждений кузова."};
  std::string third = insert_order(db, station_id, *car, unsent, now);
  photos(third, 2, {"Общий вид при приёмке"}, now);
}

// Adds an inactive, non-main branch dated five days ago. Then picks the earliest-created mechanic
// bound to a master resource; without one, no payroll is seeded.
void seed_demo_payroll_branches(store::Connection& db, const std::string& station_id, const std::string& owner_user_id,
                                std::int64_t now) {
  db.prepare(
        "INSERT INTO branches (id, station_id, name, city, address, phone, is_main, active, created_at) "
        "VALUES (?1, ?2, 'Мотор-Сити на Каширском', 'Москва', 'Каширское шоссе, 61к3', '+74955550102', 0, 0, ?3)")
      .bind(1, core::new_uuid()).bind(2, station_id).bind(3, now - 5 * core::kDayMs).run();

  std::optional<std::string> staff;
  {
    auto row = db.prepare(
        "SELECT id FROM staff_members WHERE station_id = ?1 AND role = 'MECHANIC' AND master_resource_id IS NOT NULL "
        "ORDER BY created_at LIMIT 1");
    row.bind(1, station_id);
    if (row.step()) staff = row.text(0);
  }
  if (!staff) return;
  // Tariff row: percent_bps 1250 and 300 rubles per order.
  db.prepare("INSERT INTO payroll_rules (staff_id, station_id, percent_bps, per_order_rub, updated_at) VALUES (?1, ?2, 1250, 300, ?3)")
      .bind(1, *staff).bind(2, station_id).bind(3, now).run();
  // The Moscow date's first eight characters plus "01" give the first of this month. One day back
  // lands in the previous month, and the first seven characters give its YYYY-MM. From January
  // this yields the previous year's December.
  std::string last_month = api::add_days(api::moscow_date(now).substr(0, 8) + "01", -1).substr(0, 7);
  db.prepare(
        "INSERT INTO payroll_adjustments (id, station_id, staff_id, period, amount_rub, reason, created_by, created_at) "
        "VALUES (?1, ?2, ?3, ?4, 2000, 'Премия за отзывы клиентов', ?5, ?6)")
      .bind(1, core::new_uuid()).bind(2, station_id).bind(3, *staff).bind(4, last_month).bind(5, owner_user_id)
      .bind(6, now - 3 * core::kDayMs).run();
  // The statement is fixed two days ago. Without a result there is no payout, and accruals under 2
  // rubles are skipped so that the payout of half, rounded down, is at least 1 ruble; for example
  // 5 gives 2.
  auto fixed = api::payroll::fix_statement(db, station_id, *staff, last_month, owner_user_id, now - 2 * core::kDayMs);
  if (!fixed) return;
  std::int64_t accrued = (*fixed)["accruedRub"].get<std::int64_t>();
  if (accrued < 2) return;
  db.prepare(
        "INSERT INTO payroll_payouts (id, station_id, statement_id, amount_rub, method, created_by, created_at) "
        "VALUES (?1, ?2, ?3, ?4, 'BANK', ?5, ?6)")
      .bind(1, core::new_uuid()).bind(2, station_id).bind(3, (*fixed)["id"].get<std::string>()).bind(4, accrued / 2)
      .bind(5, owner_user_id).bind(6, now - core::kDayMs).run();
}

}  // namespace crmapi::seed
