/*
 * Adds scheduling detail around the station's existing bookings: an arrived car for the first
 * master, personal shifts for the second and third masters, and a day off for the second. It also
 * adds a maintenance plan and repair recommendations for the station's first vehicles. Each
 * placement first checks the appointments table. busy tests an exact time span, and free_hour
 * tests a time of day across all coming days, so the seed fits around earlier bookings. Masters,
 * bays, customers, vehicles and appointments must already exist; without three masters and a bay,
 * seed_staff_demo writes nothing.
 */
#include "seed/demo_staff.h"

#include <optional>
#include <vector>

#include "api/moscow_dates.h"
#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::seed {

namespace {

constexpr std::int64_t kHourMs = 3600LL * 1000;

std::vector<std::string> station_ids(store::Connection& db, const std::string& sql, const std::string& station_id) {
  std::vector<std::string> out;
  auto query = db.prepare(sql);
  query.bind(1, station_id);
  while (query.step()) out.push_back(query.text(0));
  return out;
}

// Two spans overlap when each starts before the other ends. Touching spans, such as 16:00–17:00
// next to 17:00–18:00, do not count, and cancelled bookings are ignored. column is spliced into
// the SQL text, and both callers pass a fixed column name.
bool busy(store::Connection& db, const char* column, const std::string& id, std::int64_t starts, std::int64_t ends) {
  auto query = db.prepare(std::string("SELECT 1 FROM appointments WHERE ") + column +
                          " = ?1 AND status <> 'CANCELLED' AND starts_at < ?3 AND ends_at > ?2");
  query.bind(1, id).bind(2, starts).bind(3, ends);
  return query.has_row();
}

// The first hour of the day from `hours` at which the master has no booking on any day ahead.
std::optional<int> free_hour(store::Connection& db, const std::string& master, std::int64_t today,
                             std::initializer_list<int> hours) {
  // Hours are tried in the given order, so 13 is chosen whenever it is free.
  for (int hour : hours) {
    // Offsets from today's start, taken modulo a day, give each booking's time of day, and only
    // bookings ending after today's start are counted. A booking clashes if it starts before hour
    // + 1 and its last millisecond falls at or after hour. For example, a 12:30–13:30 booking
    // blocks 13 but not 14.
    auto query = db.prepare(
        "SELECT 1 FROM appointments WHERE master_id = ?1 AND status <> 'CANCELLED' AND ends_at > ?2 "
        "AND ((starts_at - ?2) % 86400000) < ?4 AND ((ends_at - ?2 - 1) % 86400000) >= ?3");
    query.bind(1, master).bind(2, today).bind(3, hour * kHourMs).bind(4, (hour + 1) * kHourMs);
    if (!query.has_row()) return hour;
  }
  return std::nullopt;
}

}  // namespace

void seed_staff_demo(store::Connection& db, const std::string& station_id, std::int64_t now) {
  auto masters = station_ids(db, "SELECT id FROM resources WHERE station_id = ?1 AND kind = 'MASTER' ORDER BY sort_order, name",
                             station_id);
  auto bays = station_ids(db, "SELECT id FROM resources WHERE station_id = ?1 AND kind = 'POST' ORDER BY sort_order, name",
                          station_id);
  // At least three masters and one bay are required, because masters 0 to 2 and the bays are used
  // below.
  if (masters.size() < 3 || bays.empty()) return;
  std::int64_t today = core::moscow_day_start(now);

  // A car that has arrived for the mechanic's master late today, so his list has work to start.
  auto customer = db.prepare(
      "SELECT c.id, c.name, c.phone, v.id, v.label FROM customers c JOIN vehicles v ON v.customer_id = c.id "
      "WHERE c.station_id = ?1 ORDER BY c.created_at DESC, c.id LIMIT 1");
  // The newest customer with a vehicle gets the arrival. If no customer has a vehicle, no arrival
  // is added.
  customer.bind(1, station_id);
  if (customer.step()) {
    std::string customer_id = customer.text(0), name = customer.text(1), phone = customer.text(2);
    std::string vehicle_id = customer.text(3), label = customer.text(4);
    customer.run();
    std::int64_t starts = today + 17 * kHourMs;
    // Bays are tried in order, and the first one free from 17:00 to 18:00 gets the booking. If the
    // first master is already busy then, every bay is skipped and nothing is added.
    for (const std::string& bay : bays) {
      if (busy(db, "resource_id", bay, starts, starts + kHourMs) || busy(db, "master_id", masters[0], starts, starts + kHourMs)) {
        continue;
      }
      // The booking is inserted as ARRIVED and dated an hour before now.
      db.prepare(
            "INSERT INTO appointments (id, station_id, resource_id, master_id, customer_id, vehicle_id, starts_at, "
            "ends_at, status, client_name, phone, car_label, work_label, notes, origin, price_rub, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'ARRIVED', ?9, ?10, ?11, 'Диагностика подвески', "
            "'Стук спереди справа на неровностях.', 'CRM', 1500, ?12, ?12)")
          .bind(1, core::new_uuid()).bind(2, station_id).bind(3, bay).bind(4, masters[0]).bind(5, customer_id)
          .bind(6, vehicle_id).bind(7, starts).bind(8, starts + kHourMs).bind(9, name).bind(10, phone).bind(11, label)
          .bind(12, now - kHourMs).run();
      break;
    }
  }

  // Personal shifts: the second master works weekdays, the third six days with a lunch hour that
  // none of his bookings touches.
  auto shift = [&](const std::string& master, const char* days, int opens, int closes, std::optional<int> lunch) {
    // A lunch start in minutes gets an end 60 minutes later. With no lunch, both break columns
    // stay NULL.
    std::optional<int> lunch_end;
    if (lunch) lunch_end = *lunch + 60;
    db.prepare(
          "INSERT INTO master_shifts (master_id, station_id, week_days, opens_minute, closes_minute, break_start_minute, "
          "break_end_minute, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind(1, master).bind(2, station_id).bind(3, days).bind(4, opens).bind(5, closes).bind(6, lunch)
        .bind(7, lunch_end).bind(8, now).run();
  };
  // Opening and closing times are minutes from midnight: 540 to 1200 is 09:00 to 20:00.
  shift(masters[1], "1,2,3,4,5", 540, 1200, std::nullopt);
  // The chosen hour is passed on in minutes, so 13 becomes 780. If every candidate hour clashes
  // with a booking, the third master gets no break.
  std::optional<int> lunch_hour = free_hour(db, masters[2], today, {13, 14, 12, 15, 16});
  shift(masters[2], "1,2,3,4,5,6", 540, 1200, lunch_hour ? std::optional<int>(*lunch_hour * 60) : std::nullopt);

  // A day off for the second master on the first free day from the day after tomorrow.
  for (int d = 2; d < 14; ++d) {
    // Days 2 to 13 are tried, and the first one with no booking for the second master anywhere in
    // it is taken. If all are booked, no day off is written.
    std::int64_t day = today + d * core::kDayMs;
    if (busy(db, "master_id", masters[1], day, day + core::kDayMs)) continue;
    // The date is taken one hour into the day, so the Moscow date string is that day's.
    db.prepare("INSERT INTO master_days_off (id, station_id, master_id, day, note, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, core::new_uuid()).bind(2, station_id).bind(3, masters[1]).bind(4, api::moscow_date(day + kHourMs))
        .bind(5, "Отгул по семейным обстоятельствам").bind(6, now).run();
    break;
  }
}

void seed_vehicle_plan_demo(store::Connection& db, const std::string& station_id, std::int64_t now) {
  // Up to three vehicles are taken in creation order. Plan rows that name a vehicle beyond those
  // found are skipped.
  auto vehicles = station_ids(db, "SELECT id FROM vehicles WHERE station_id = ?1 ORDER BY created_at, id LIMIT 3", station_id);
  if (vehicles.empty()) return;
  std::string today = api::moscow_date(now);
  // Dates are Moscow calendar dates shifted by whole days from today.
  auto date = [&today](std::int64_t days) { return api::add_days(today, days); };

  struct ItemSeed {
    std::size_t vehicle;
    const char* title;
    std::optional<std::int64_t> interval_km, interval_days, last_km;
    std::optional<std::string> last_at;
    std::optional<std::int64_t> due_km;
    std::optional<std::string> due_at;
    bool active;
  };
  // Worked terms: oil last changed 340 days ago on a 365-day interval has 25 days left, and brake
  // fluid changed 800 days ago on a 730-day interval is 70 days overdue.
  const ItemSeed items[] = {
      {0, "Моторное масло", 10'000, 365, 80'000, date(-340), {}, {}, true},              // due soon by date
      {0, "Тормозная жидкость", {}, 730, {}, date(-800), {}, {}, true},                 // overdue
      {0, "Воздушный фильтр", 15'000, {}, 75'000, date(-200), {}, {}, true},
      {0, "Ремень ГРМ", {}, {}, {}, {}, {}, {}, true},                                  // no term
      {0, "Свечи зажигания", 30'000, 730, 60'000, date(-500), {}, {}, false},          // switched off
      {1, "Моторное масло", 8'000, 365, {}, date(-120), {}, {}, true},
      {1, "Шины: сезонная замена", {}, {}, {}, {}, {}, date(120), true},
  };
  // created rises by one millisecond per row across both tables, so every row gets a distinct time
  // in insertion order.
  std::int64_t created = now - 30 * core::kDayMs;
  for (const ItemSeed& item : items) {
    if (item.vehicle >= vehicles.size()) continue;
    db.prepare(
          "INSERT INTO vehicle_maintenance_items (id, station_id, vehicle_id, title, interval_km, interval_days, "
          "last_service_km, last_service_at, due_km, due_at, active, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)")
        .bind(1, core::new_uuid()).bind(2, station_id).bind(3, vehicles[item.vehicle]).bind(4, item.title)
        .bind(5, item.interval_km).bind(6, item.interval_days).bind(7, item.last_km).bind(8, item.last_at)
        .bind(9, item.due_km).bind(10, item.due_at).bind(11, item.active).bind(12, created++).run();
  }

  struct RecSeed {
    std::size_t vehicle;
    const char* title;
    const char* description;
    const char* part_number;
    const char* priority;
    std::optional<std::int64_t> estimate;
    const char* status;
  };
  const RecSeed recs[] = {
      {0, "Заменить передние тормозные колодки", "Остаток накладок около 3 мм.", "GDB1550", "URGENT", 4'500, "OPEN"},
      {0, "Промыть инжектор", nullptr, nullptr, "HIGH", 3'200, "OPEN"},
      {0, "Заменить щётки стеклоочистителя", "Оставляют полосы.", "BOSCH 3397118", "NORMAL", 1'200, "OPEN"},
      {0, "Отрегулировать ручной тормоз", nullptr, nullptr, "NORMAL", {}, "DONE"},
      {0, "Заменить коврики салона", nullptr, nullptr, "NORMAL", 2'000, "DISMISSED"},
      {1, "Проверить сход-развал", "Увод вправо на скорости.", nullptr, "HIGH", 2'500, "OPEN"},
  };
  for (const RecSeed& rec : recs) {
    if (rec.vehicle >= vehicles.size()) continue;
    std::optional<std::string> description, part;
    if (rec.description) description = rec.description;
    if (rec.part_number) part = rec.part_number;
    std::optional<std::int64_t> closed;
    // Every status other than OPEN gets a closing time one day before now.
    if (std::string_view(rec.status) != "OPEN") closed = now - core::kDayMs;
    db.prepare(
          "INSERT INTO vehicle_recommendations (id, station_id, vehicle_id, title, description, part_number, priority, "
          "estimated_rub, status, created_at, closed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
        .bind(1, core::new_uuid()).bind(2, station_id).bind(3, vehicles[rec.vehicle]).bind(4, rec.title)
        .bind(5, description).bind(6, part).bind(7, rec.priority).bind(8, rec.estimate).bind(9, rec.status)
        .bind(10, created++).bind(11, closed).run();
  }
}

}  // namespace crmapi::seed
