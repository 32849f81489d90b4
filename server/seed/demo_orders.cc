/*
 * Adds finishing data to a station's existing work orders. seed_demo_orders marks every order tied
 * to a marketplace request as IN_PROGRESS for that request and fills intake fields. It then opens
 * one new order for a marketplace appointment that has none. Finally it numbers payments and
 * recomputes each order's paid amount. marketplace_order runs after intake_data so that its own
 * order keeps the complaint and fuel level it is inserted with.
 */
#include "seed/demo_orders.h"

#include <optional>
#include <vector>

#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::seed {

namespace {

// Gives every unnumbered payment of the station a sequential number counting from 1, ordered by
// creation time with rowid breaking ties.
void number_journal(store::Connection& db, const std::string& station_id) {
  std::vector<std::string> ids;
  {
    auto query = db.prepare(
        "SELECT id FROM work_order_payments WHERE station_id = ?1 AND number IS NULL ORDER BY created_at, rowid");
    query.bind(1, station_id);
    while (query.step()) ids.push_back(query.text(0));
  }
  std::int64_t number = 1;
  for (const std::string& id : ids) {
    db.prepare("UPDATE work_order_payments SET number = ?2 WHERE id = ?1").bind(1, id).bind(2, number++).run();
  }
  // paid_rub becomes payments minus refunds, or 0 when an order has none. For example, a 3000
  // payment and a 500 refund give 2500.
  db.prepare(
        "UPDATE work_orders SET paid_rub = (SELECT COALESCE(SUM(CASE WHEN p.kind = 'REFUND' THEN -p.amount_rub "
        "ELSE p.amount_rub END), 0) FROM work_order_payments p WHERE p.order_id = work_orders.id) "
        "WHERE station_id = ?1")
      .bind(1, station_id)
      .run();
}

void intake_data(store::Connection& db, const std::string& station_id) {
  // Orders that have gone past OPEN get a fuel level, a diagnosis and recommendations.
  db.prepare(
        "UPDATE work_orders SET fuel_level = 'HALF', diagnosis = 'Износ расходных материалов по регламенту.', "
        "recommendations = 'Следующее ТО через 10 000 км или 12 месяцев.' "
        "WHERE station_id = ?1 AND status IN ('IN_PROGRESS', 'READY', 'CLOSED')")
      .bind(1, station_id)
      .run();
  // Only orders still in progress get the damage note appended to their complaint.
  db.prepare(
        "UPDATE work_orders SET complaint = complaint || '. Царапина на заднем бампере слева, скол на лобовом стекле.' "
        "WHERE station_id = ?1 AND status = 'IN_PROGRESS'")
      .bind(1, station_id)
      .run();
}

// Opens an order for today's marketplace appointment and gives it two extra works.
void marketplace_order(store::Connection& db, const std::string& station_id, std::int64_t now) {
  std::string appointment;
  std::string request;
  {
    // The earliest marketplace appointment without a work order is used; when there is none,
    // nothing is written.
    auto query = db.prepare(
        "SELECT a.id, a.request_id FROM appointments a WHERE a.station_id = ?1 AND a.request_id IS NOT NULL "
        "AND NOT EXISTS (SELECT 1 FROM work_orders w WHERE w.appointment_id = a.id) ORDER BY a.starts_at LIMIT 1");
    query.bind(1, station_id);
    if (!query.step()) return;
    appointment = query.text(0);
    request = query.text(1);
    query.run();
  }
  std::int64_t number = 0;
  {
    // Takes the station's next order number for this order and advances the counter by one, so the
    // number follows those already handed out.
    auto query = db.prepare("SELECT next_order_number FROM stations WHERE id = ?1");
    query.bind(1, station_id);
    query.step();
    number = query.integer(0);
    query.run();
  }
  db.prepare("UPDATE stations SET next_order_number = ?2 WHERE id = ?1").bind(1, station_id).bind(2, number + 1).run();
  std::string order = core::new_uuid();
  // Opened two hours before now. The history records OPEN at that time and IN_PROGRESS 20 minutes
  // later, with no user.
  std::int64_t created = now - 2 * 3600 * 1000;
  db.prepare(
        "INSERT INTO work_orders (id, station_id, number, appointment_id, status, request_id, request_status, "
        "complaint, fuel_level, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, 'IN_PROGRESS', ?5, 'IN_PROGRESS', 'Клиент жалуется на вибрацию руля.', 'QUARTER', ?6, ?6)")
      .bind(1, order).bind(2, station_id).bind(3, number).bind(4, appointment).bind(5, request).bind(6, created).run();
  std::optional<std::string> from;
  std::int64_t at = created;
  for (const char* to : {"OPEN", "IN_PROGRESS"}) {
    db.prepare(
          "INSERT INTO work_order_status_history (id, station_id, order_id, from_status, to_status, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, core::new_uuid()).bind(2, station_id).bind(3, order).bind(4, from).bind(5, to).bind(6, at).run();
    from = std::string(to);
    at += 20 * 60 * 1000;
  }
  auto line = [&](const char* title, std::int64_t price, std::optional<std::string> source, int sort) {
    db.prepare(
          "INSERT INTO work_order_lines (id, station_id, order_id, kind, title, quantity, price_rub, cost_rub, "
          "sort_order, source_additional_work_id, created_at) VALUES (?1, ?2, ?3, 'WORK', ?4, 1, ?5, 0, ?6, ?7, ?8)")
        .bind(1, core::new_uuid()).bind(2, station_id).bind(3, order).bind(4, title).bind(5, price).bind(6, sort)
        .bind(7, source).bind(8, created).run();
  };
  line("Компьютерная диагностика ходовой части", 1500, std::nullopt, 0);
  // Adds an extra work proposed 45 minutes after opening. Any status other than PENDING also gets
  // a resolved_at 70 minutes after opening.
  auto extra = [&](const char* title, std::int64_t price, const char* comment, const char* status) {
    std::string id = core::new_uuid();
    bool resolved = std::string_view(status) != "PENDING";
    db.prepare(
          "INSERT INTO additional_works (id, station_id, order_id, request_id, title, price_rub, comment, status, "
          "created_at, resolved_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
        .bind(1, id).bind(2, station_id).bind(3, order).bind(4, request).bind(5, title).bind(6, price)
        .bind(7, comment).bind(8, status).bind(9, created + 45 * 60 * 1000)
        .bind(10, resolved ? std::optional<std::int64_t>(created + 70 * 60 * 1000) : std::nullopt).run();
    return id;
  };
  std::string approved = extra("Балансировка колёс", 1200, "Биение на скорости 90 км/ч.", "APPROVED");
  // Only the approved extra becomes an order line, linked back through source_additional_work_id;
  // the pending one stays off the order.
  line("Балансировка колёс", 1200, approved, 1);
  extra("Замена наконечника рулевой тяги", 2600, "Люфт левого наконечника, фото при диагностике.", "PENDING");
}

}  // namespace

void seed_demo_orders(store::Connection& db, const std::string& station_id, std::int64_t now_ms) {
  db.prepare("UPDATE work_orders SET request_status = 'IN_PROGRESS' WHERE station_id = ?1 AND request_id IS NOT NULL")
      .bind(1, station_id)
      .run();
  intake_data(db, station_id);
  marketplace_order(db, station_id, now_ms);
  number_journal(db, station_id);
}

}  // namespace crmapi::seed
