/*
 * Writes module_records rows for the side registers straight into the table, linking them to
 * orders, payments, customers and stock items the station already has. refs reads id, label and
 * optional amount rows through a query bound to the station. Writer inserts one record per add
 * call and dates each one a set number of hours before now_ms. seed_demo_registers adds a fixed
 * set and leaves out the records whose references are missing. seed_register_volume adds many
 * records without references inside one transaction, all dated before that set.
 */
#include "seed/demo_registers.h"

#include <nlohmann/json.hpp>

#include "core/crypto.h"

namespace crmapi::seed {

namespace {

using nlohmann::json;

constexpr std::int64_t kHourMs = 3'600'000;

struct Ref {
  std::string id;
  std::string label;  // order number, customer name or item SKU
  std::int64_t amount = 0;
};

// The SQL must bind the station as ?1 and select id, label and amount in that order. A NULL third
// column gives amount 0.
std::vector<Ref> refs(store::Connection& db, const std::string& sql, const std::string& station_id) {
  std::vector<Ref> out;
  auto query = db.prepare(sql);
  query.bind(1, station_id);
  while (query.step()) out.push_back({query.text(0), query.text(1), query.is_null(2) ? 0 : query.integer(2)});
  return out;
}

// age_hours carries over from one add call to the next. Each add dates its record age_hours before
// now_ms and then moves 7 hours nearer, so records come out in call order, 7 hours apart.
struct Writer {
  store::Connection& db;
  const std::string& station_id;
  std::int64_t now_ms;
  int age_hours = 200;

  void add(const std::string& kind, const std::string& title, const std::string& status, json payload,
           const std::optional<std::string>& order_id = std::nullopt, const std::optional<std::string>& customer_id = std::nullopt,
           const std::optional<std::string>& item_id = std::nullopt, std::int64_t points = 0,
           const std::optional<std::string>& mark_code = std::nullopt) {
    // The kind is also written into the payload JSON, replacing any kind key the caller gave.
    payload["kind"] = kind;
    std::int64_t at = now_ms - static_cast<std::int64_t>(age_hours) * kHourMs;
    age_hours -= 7;
    // created_at and updated_at both take ?12, so every record starts as never updated.
    db.prepare(
          "INSERT INTO module_records (id, station_id, kind, title, status, payload, order_id, customer_id, item_id, "
          "points, mark_code, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12)")
        .bind(1, core::new_uuid()).bind(2, station_id).bind(3, kind).bind(4, title).bind(5, status)
        .bind(6, payload.dump()).bind(7, order_id).bind(8, customer_id).bind(9, item_id).bind(10, points)
        .bind(11, mark_code).bind(12, at)
        .run();
  }
};

}  // namespace

void seed_demo_registers(store::Connection& db, const std::string& station_id, std::int64_t now_ms) {
  // Closed orders supply up to five warranty claims, and also the diagnostics when no order is
  // open.
  auto closed = refs(db, "SELECT id, number, NULL FROM work_orders WHERE station_id = ?1 AND status = 'CLOSED' ORDER BY created_at DESC LIMIT 6", station_id);
  auto open = refs(db, "SELECT id, number, NULL FROM work_orders WHERE station_id = ?1 AND status IN ('OPEN', 'IN_PROGRESS') ORDER BY created_at DESC LIMIT 2", station_id);
  auto payments = refs(db,
                       "SELECT p.id, w.number, p.amount_rub FROM work_order_payments p JOIN work_orders w ON w.id = p.order_id "
                       "WHERE p.station_id = ?1 AND p.kind = 'PAYMENT' ORDER BY p.created_at DESC LIMIT 1",
                       station_id);
  // This is the query above with the order's id selected instead of the payment's. Together the
  // two name the latest payment and the order it belongs to.
  auto payment_orders = refs(db,
                             "SELECT w.id, w.number, NULL FROM work_order_payments p JOIN work_orders w ON w.id = p.order_id "
                             "WHERE p.station_id = ?1 AND p.kind = 'PAYMENT' ORDER BY p.created_at DESC LIMIT 1",
                             station_id);
  auto customers = refs(db, "SELECT id, name, NULL FROM customers WHERE station_id = ?1 ORDER BY created_at LIMIT 2", station_id);
  auto items = refs(db, "SELECT id, sku, NULL FROM stock_items WHERE station_id = ?1 ORDER BY created_at LIMIT 2", station_id);
  // Starting at 200 hours, the twenty records written when every reference exists run from 200
  // down to 67 hours before now_ms.
  Writer w{db, station_id, now_ms};

  w.add("VIN_REFERENCE", "MANN W 914/2 · OEM 2108-1012005", "ACTIVE",
        {{"vin", "XTA21099043576182"}, {"brand", "MANN"}, {"article", "W 914/2"}, {"oem", "2108-1012005"}});
  w.add("VIN_REFERENCE", "KYB 333114 · OEM 2110-2905402", "ACTIVE",
        {{"vin", "XTA21703080123456"}, {"brand", "KYB"}, {"article", "333114"}, {"oem", "2110-2905402"}});
  w.add("LABOR_NORM", "Lada Vesta · Замена ремня ГРМ · 180 мин", "ACTIVE",
        {{"make", "Lada"}, {"model", "Vesta"}, {"job", "Замена ремня ГРМ"}, {"minutes", 180}});
  w.add("LABOR_NORM", "Kia Rio · Замена передних колодок · 60 мин", "ACTIVE",
        {{"make", "Kia"}, {"model", "Rio"}, {"job", "Замена передних колодок"}, {"minutes", 60}});
  if (!payments.empty() && !payment_orders.empty()) {
    const Ref& p = payments.front();
    w.add("FISCAL_PREP", "Черновик прихода · заказ-наряд № " + p.label + " · " + std::to_string(p.amount) + " ₽", "DRAFT",
          {{"orderId", payment_orders.front().id}, {"paymentId", p.id}, {"amountRub", p.amount}, {"fiscalOperation", "SALE"}},
          payment_orders.front().id);
  }
  if (!customers.empty()) {
    const Ref& c = customers.front();
    w.add("COMMUNICATION", "TELEGRAM · входящее · " + c.label, "LOGGED",
          {{"customerId", c.id}, {"channel", "TELEGRAM"}, {"direction", "INBOUND"}, {"summary", "Спросил, готова ли машина"}}, std::nullopt, c.id);
  }
  w.add("COMMUNICATION", "PHONE · исходящее", "LOGGED",
        {{"channel", "PHONE"}, {"direction", "OUTBOUND"}, {"summary", "Напомнили о плановом ТО"}});
  // Diagnostics go on the latest open orders when there are any, otherwise on the latest closed
  // ones. The first is OPEN with URGENT severity, and the second is RESOLVED with NOTE severity.
  const std::vector<Ref>& diag_orders = open.empty() ? closed : open;
  const char* diag_statuses[] = {"OPEN", "RESOLVED"};
  for (std::size_t i = 0; i < diag_orders.size() && i < 2; ++i) {
    w.add("DIAGNOSTIC", "Заказ-наряд № " + diag_orders[i].label + " · Тормоза: Износ передних колодок 80 %", diag_statuses[i],
          {{"orderId", diag_orders[i].id}, {"category", "Тормоза"}, {"finding", "Износ передних колодок 80 %"}, {"severity", i == 0 ? "URGENT" : "NOTE"}},
          diag_orders[i].id);
  }
  const char* claim_statuses[] = {"OPEN", "IN_REVIEW", "APPROVED", "REJECTED", "CLOSED"};
  // Each closed order gets one claim, taking the statuses in list order. Five closed orders cover
  // all five statuses, and fewer stop early.
  for (std::size_t i = 0; i < closed.size() && i < 5; ++i) {
    w.add("WARRANTY", "Рекламация · заказ-наряд № " + closed[i].label, claim_statuses[i],
          {{"orderId", closed[i].id}, {"reason", "Посторонний шум после ремонта"}}, closed[i].id);
  }
  if (!customers.empty()) {
    const Ref& c = customers.front();
    // The points column holds a signed amount: +100 for this accrual and -30 for the redemption
    // below.
    w.add("LOYALTY", "Начисление 100 баллов · " + c.label, "POSTED",
          {{"customerId", c.id}, {"operation", "ACCRUAL"}, {"points", 100}, {"reason", "Отзыв о визите"}, {"token", core::new_uuid()}},
          std::nullopt, c.id, std::nullopt, 100);
    w.add("LOYALTY", "Списание 30 баллов · " + c.label, "POSTED",
          {{"customerId", c.id}, {"operation", "REDEEM"}, {"points", 30}, {"reason", "Подарок к ТО"}, {"token", core::new_uuid()}},
          std::nullopt, c.id, std::nullopt, -30);
  }
  w.add("DOCUMENT", "УПД № 41 · ООО «Автодеталь» · 18400 ₽", "DRAFT",
        {{"docType", "UPD"}, {"number", "41"}, {"counterparty", "ООО «Автодеталь»"}, {"amountRub", 18400}});
  w.add("DOCUMENT", "Акт № 17 · ИП Соколов · 6500 ₽", "READY_INTERNAL",
        {{"docType", "ACT"}, {"number", "17"}, {"counterparty", "ИП Соколов"}, {"amountRub", 6500}});
  if (!items.empty()) {
    const Ref& item = items.front();
    // The mark code is a fixed prefix plus the first six characters of the item id, so it differs
    // from item to item.
    std::string code = "0104601234567890215DEMO" + item.id.substr(0, 6);
    w.add("MARKING", item.label + " · " + code, "REGISTERED", {{"itemId", item.id}, {"markCode", code}, {"productGroup", "Шины и покрышки"}},
          std::nullopt, std::nullopt, item.id, 0, code);
    // When there is only one item, this is the same item that was marked.
    const Ref& placed = items.back();
    w.add("LOCATION", placed.label + " → A-03-2", "APPLIED", {{"itemId", placed.id}, {"locationCode", "A-03-2"}}, std::nullopt,
          std::nullopt, placed.id);
    // The stock item's own location_code is set as well, so the APPLIED record and the item agree.
    db.prepare("UPDATE stock_items SET location_code = 'A-03-2' WHERE id = ?1").bind(1, placed.id).run();
  }
}

void seed_register_volume(store::Connection& db, const std::string& station_id, int count, std::int64_t now_ms) {
  // All inserts run inside one immediate transaction and appear only on commit.
  store::Transaction tx(db, store::TxMode::Immediate);
  // Starting count + 400 hours back keeps every volume record more than 400 hours old. That is
  // older than the 200-hour start of the demo set.
  Writer w{db, station_id, now_ms, count + 400};
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i + 1);
    switch (i % 4) {
      case 0:
        w.add("VIN_REFERENCE", "MANN W " + n + " · OEM 2108-" + n, "ACTIVE",
              {{"vin", "XTA21099043576182"}, {"brand", "MANN"}, {"article", "W " + n}, {"oem", "2108-" + n}});
        break;
      case 1:
        w.add("LABOR_NORM", "Lada Granta · Операция " + n + " · 45 мин", "ACTIVE",
              {{"make", "Lada"}, {"model", "Granta"}, {"job", "Операция " + n}, {"minutes", 45}});
        break;
      case 2:
        w.add("COMMUNICATION", "EMAIL · входящее", "LOGGED", {{"channel", "EMAIL"}, {"direction", "INBOUND"}, {"summary", "Письмо " + n}});
        break;
      default:
        w.add("DOCUMENT", "Счёт № " + n + " · ООО «Поставка» · 1000 ₽", "DRAFT",
              {{"docType", "INVOICE"}, {"number", n}, {"counterparty", "ООО «Поставка»"}, {"amountRub", 1000}});
        break;
    }
    // Adding back the 7 hours that add took keeps the age steady, so records move one hour nearer
    // only after each i that is a multiple of three. For example, 300 records span 700 down to 600
    // hours ago.
    w.age_hours += 7;
    if (i % 3 == 0) --w.age_hours;  // an hour apart, not all at once
  }
  tx.commit();
}

}  // namespace crmapi::seed
