/*
 * Creates the demo station's notifications through api::notify_station and then backdates them.
 * Ready work orders come first and new leads after, each 50 minutes later than the previous one.
 * The first one created, the oldest, is then marked read for the owner.
 */
#include "seed/demo_notifications.h"

#include <vector>

#include "api/notifications.h"
#include "core/time.h"

namespace crmapi::seed {

namespace {

struct Pending {
  std::string kind;
  std::string title;
  std::string text;
  std::string href;
};

std::vector<Pending> new_leads(store::Connection& db, const std::string& station_id) {
  std::vector<Pending> out;
  auto query = db.prepare(
      "SELECT id, name, subject FROM leads WHERE station_id = ?1 AND stage = 'NEW' ORDER BY created_at DESC LIMIT 3");
  query.bind(1, station_id);
  while (query.step()) {
    out.push_back({"LEAD_NEW", "Новая заявка", query.text(1) + " — " + query.text(2), "/leads?leadId=" + query.text(0)});
  }
  return out;
}

std::vector<Pending> ready_orders(store::Connection& db, const std::string& station_id) {
  std::vector<Pending> out;
  auto query = db.prepare(
      "SELECT w.id, w.number, a.car_label FROM work_orders w JOIN appointments a ON a.id = w.appointment_id "
      "WHERE w.station_id = ?1 AND w.status = 'READY' ORDER BY w.number LIMIT 2");
  query.bind(1, station_id);
  while (query.step()) {
    // A NULL or empty car label falls back to a generic message without the car.
    std::string car = query.is_null(2) ? std::string() : query.text(2);
    out.push_back({"ORDER_STATUS", "Заказ-наряд № " + std::to_string(query.integer(1)) + " готов",
                   car.empty() ? "Автомобиль можно выдавать клиенту" : car + ": можно выдавать клиенту",
                   "/orders/" + query.text(0)});
  }
  return out;
}

}  // namespace

void seed_notifications(store::Connection& db, const std::string& station_id, const std::string& owner_phone,
                        std::int64_t now_ms) {
  std::vector<Pending> all = ready_orders(db, station_id);
  for (Pending& lead : new_leads(db, station_id)) all.push_back(std::move(lead));
  // Timestamps end 50 minutes before now. With five items they fall at 250, 200, 150, 100 and 50
  // minutes back.
  std::int64_t created = now_ms - static_cast<std::int64_t>(all.size()) * 50 * 60 * 1000;
  std::string oldest;
  for (const Pending& item : all) {
    std::string id = api::notify_station(db, station_id, item.kind, item.title, item.text, item.href);
    db.prepare("UPDATE notifications SET created_at = ?2 WHERE id = ?1").bind(1, id).bind(2, created).run();
    if (oldest.empty()) oldest = id;
    created += 50 * 60 * 1000;
  }
  if (oldest.empty()) return;
  // Inserts a read for every user whose phone matches owner_phone, and none if no user has that
  // phone.
  db.prepare(
        "INSERT INTO notification_reads (notification_id, user_id, read_at) "
        "SELECT ?1, id, ?3 FROM users WHERE phone = ?2")
      .bind(1, oldest)
      .bind(2, owner_phone)
      .bind(3, now_ms)
      .run();
}

}  // namespace crmapi::seed
