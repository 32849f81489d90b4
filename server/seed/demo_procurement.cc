/*
 * Builds the demo station's procurement history by calling the stock, procurement and finance
 * operations rather than writing their rows directly. Ledger looks up items, suppliers and order
 * lines by their readable keys and dates every step a number of days before today's Moscow day
 * start. It turns any refused operation into an exception, so seeding stops at the first failure.
 * seed_demo_procurement runs a fixed script of orders, receipts, returns, refunds and counts, with
 * day offsets that shrink in call order. seed_procurement_volume generates many received orders
 * from whatever active items and suppliers the station has.
 */
#include "seed/demo_procurement.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "api/moscow_dates.h"
#include "api/procurement_ledger.h"
#include "api/stock_finances.h"
#include "api/stock_model.h"
#include "core/time.h"

namespace crmapi::seed {

namespace {

namespace procurement = api::procurement;

// Looks up one id by station and key. A missing row throws an error naming the key, so a misspelt
// SKU or supplier name in the script stops the seed.
std::string id_where(store::Connection& db, const char* sql, const std::string& station_id, const std::string& key) {
  auto query = db.prepare(sql);
  query.bind(1, station_id).bind(2, key);
  if (!query.step()) throw std::runtime_error("demo procurement: nothing for " + key);
  std::string id = query.text(0);
  query.run();
  return id;
}

// Holds one station and acting user for the scripted history; now_ only anchors the day
// arithmetic.
class Ledger {
 public:
  Ledger(store::Connection& db, std::string station_id, std::string user_id, std::int64_t now)
      : db_(db), station_(std::move(station_id)), user_(std::move(user_id)), now_(now) {}

  std::string item(const std::string& sku) {
    return id_where(db_, "SELECT id FROM stock_items WHERE station_id = ?1 AND sku = ?2", station_, sku);
  }
  std::string supplier(const std::string& name) {
    return id_where(db_, "SELECT id FROM suppliers WHERE station_id = ?1 AND name = ?2", station_, name);
  }
  // For example, days_ago(44) with the default hour is 11:00 on the Moscow day 44 days before
  // today. The steps use set hours: orders at 10:00, receipts, returns and counts at 14:00,
  // refunds at 12:00 and cancellations at 15:00.
  std::int64_t days_ago(int days, int hour = 11) const {
    return core::moscow_day_start(now_) - days * core::kDayMs + hour * 3600LL * 1000;
  }

  struct Line {
    const char* sku;
    double quantity;
    std::int64_t unit_cost_rub;
  };
  std::string order(const char* supplier_name, const char* number, const char* note, const std::vector<Line>& lines,
                    int days) {
    std::vector<api::stock::PurchaseLine> items;
    // Each SKU is resolved to an item id, and an unknown SKU throws before the order is created.
    for (const Line& line : lines) items.push_back({item(line.sku), line.quantity, line.unit_cost_rub});
    return api::stock::create_purchase_order(db_, station_, supplier(supplier_name), number, "MANUAL", std::nullopt, note,
                                             items, days_ago(days, 10));
  }

  // Receives `quantity` units of the order's line for `sku`.
  void receive(const std::string& order_id, const char* sku, double quantity, const char* batch_code, int days) {
    std::string line = line_of(order_id, sku);
    std::optional<std::string> code;
    // A nullptr batch_code is passed as no code. The receipt carries only this one order line.
    if (batch_code) code = batch_code;
    check(procurement::receive_order(db_, actor(days), order_id, {{line, quantity, code}}, "Накладная поставщика"), "receipt");
  }

  void cancel(const std::string& order_id, int days) {
    // Only orders still ORDERED or PARTIAL change. A fully received order or an unknown id is left
    // as it is without error. Only the order row is touched; its receipts and batches are not.
    db_.prepare("UPDATE purchase_orders SET status = 'CANCELLED', updated_at = ?2 WHERE id = ?1 AND status IN ('ORDERED', 'PARTIAL')")
        .bind(1, order_id).bind(2, days_ago(days, 15)).run();
  }

  // Returns units of the batch that the order's line for `sku` delivered; answers the return document's id.
  std::string give_back(const std::string& order_id, const char* sku, std::int64_t quantity, const char* reason, int days) {
    // Returns come from the earliest batch made from that order line. In this script each line is
    // received once, so there is only one such batch.
    std::string batch = id_where(db_, "SELECT b.id FROM stock_batches b JOIN purchase_order_lines l ON l.id = b.purchase_order_line_id "
                                      "WHERE b.station_id = ?1 AND l.id = ?2 ORDER BY b.created_at LIMIT 1",
                                 station_, line_of(order_id, sku));
    auto outcome = procurement::return_from_batch(db_, actor(days), batch, quantity, std::string(reason));
    check(outcome, "return");
    // The return document's id is read from the operation's response body, and the refunds below
    // are credited against it.
    return outcome.body["document"]["id"].get<std::string>();
  }

  void refund_by_hand(const std::string& document_id, std::int64_t amount_rub, const char* method, const char* reference,
                      int days) {
    api::stock_finances::Refund refund;
    refund.amount_rub = amount_rub;
    refund.method = method;
    refund.reference = reference;
    refund.source = "MANUAL";
    credit(document_id, refund, days);
  }

  // Money matched with a row of the station's bank statement (account, operation number, payer).
  void refund_from_bank(const std::string& document_id, std::int64_t amount_rub, const char* account,
                        const char* operation, const char* payer, int days) {
    api::stock_finances::Refund refund;
    refund.amount_rub = amount_rub;
    refund.method = "BANK";
    // The bank operation number serves both as the payment reference and as the transaction id.
    // The transaction date is the Moscow date of noon on that day.
    refund.reference = operation;
    refund.source = "BANK_CSV";
    refund.account_key = account;
    refund.transaction_id = operation;
    refund.transaction_date = api::moscow_date(days_ago(days, 12));
    refund.counterparty = payer;
    refund.memo = "Возврат денег за возвращённый товар";
    credit(document_id, refund, days);
  }

  void count(const char* sku, std::int64_t delta, const char* note, int days) {
    std::string id = item(sku);
    auto head = api::stock::find_item(db_, station_, id);
    // A count states the new total, so the target is the current on_hand plus delta; for example,
    // 8 on hand with delta -1 records a count of 7. head is dereferenced without a check, and
    // item() has already thrown for an unknown SKU.
    check(procurement::count_item(db_, actor(days), id, static_cast<std::int64_t>(head->on_hand) + delta, note), "count");
  }

 private:
  // Every operation run through actor is stamped at 14:00 on its day.
  procurement::Actor actor(int days) const { return {station_, user_, days_ago(days, 14)}; }

  // Finds the order's line for a SKU, and throws if the order has no line for it.
  std::string line_of(const std::string& order_id, const char* sku) {
    auto query = db_.prepare(
        "SELECT l.id FROM purchase_order_lines l JOIN stock_items s ON s.id = l.item_id "
        "WHERE l.purchase_order_id = ?1 AND s.sku = ?2");
    query.bind(1, order_id).bind(2, sku);
    if (!query.step()) throw std::runtime_error(std::string("demo procurement: no line for ") + sku);
    std::string id = query.text(0);
    query.run();
    return id;
  }

  void credit(const std::string& document_id, api::stock_finances::Refund refund, int days) {
    refund.user_id = user_;
    // Any result other than Credit::Done throws and stops the seed.
    if (api::stock_finances::credit_document(db_, station_, document_id, refund, days_ago(days, 12)) !=
        api::stock_finances::Credit::Done) {
      throw std::runtime_error("demo procurement: refund refused");
    }
  }

  static void check(const store::OperationOutcome& outcome, const char* what) {
    // A status of 300 or higher counts as refused, and the error message carries the response
    // body.
    if (outcome.status >= 300) throw std::runtime_error(std::string("demo procurement: ") + what + " refused: " + outcome.body.dump());
  }

  store::Connection& db_;
  std::string station_;
  std::string user_;
  std::int64_t now_;
};

}  // namespace

void seed_demo_procurement(store::Connection& db, const std::string& station_id, const std::string& owner_user_id,
                           std::int64_t now) {
  Ledger ledger(db, station_id, owner_user_id, now);

  // Received in full; a filter goes back as faulty and the supplier pays it back through the bank.
  std::string received = ledger.order("Автодок", "АД-3051", "Пополнение фильтров и масла",
                                      {{"MANN-C26003", 6, 750}, {"MOTUL-8100-5W40-1", 12, 940}}, 45);
  // Both lines are received in full on day 44, so this order is complete.
  ledger.receive(received, "MANN-C26003", 6, "П-3051-1", 44);
  ledger.receive(received, "MOTUL-8100-5W40-1", 12, nullptr, 44);
  // One of the six filters at 750 goes back, and the bank refund of 750 then settles that return
  // document in full.
  std::string settled = ledger.give_back(received, "MANN-C26003", 1, "Деформирован корпус фильтра", 40);
  ledger.refund_from_bank(settled, 750, "40702810900000004512", "4812", "ООО «Автодок»", 35);
  // Two canisters at 940 are worth 1880, so the 1000 paid in cash leaves this return partly
  // refunded.
  std::string partly = ledger.give_back(received, "MOTUL-8100-5W40-1", 2, "Повреждены канистры при доставке", 20);
  ledger.refund_by_hand(partly, 1000, "CASH", "ПКО 77", 15);

  // Part of an order whose pads came dearer than the last delivery; the rest still awaited.
  std::string partial = ledger.order("Армтек", "АТ-2318", "Колодки и подшипники под записи",
                                     {{"BREMBO-P30045", 6, 3150}, {"SKF-VKBA3525", 2, 2300}}, 12);
  // Receiving four of six pads and no bearings leaves the order partly received. The returned pad
  // gets no refund, so its return document stays awaiting.
  ledger.receive(partial, "BREMBO-P30045", 4, "BR-0412", 10);
  ledger.give_back(partial, "BREMBO-P30045", 1, "Пересорт: задние вместо передних", 5);

  // Cancelled after a first delivery: only the rest that never came is dropped.
  std::string cancelled = ledger.order("Emex", "ЕМ-76950", "Свечи и щётки",
                                       {{"NGK-BKR6E", 16, 260}, {"BOSCH-AR601S", 4, 1300}}, 30);
  // Eight of sixteen plugs arrive and no wiper blades. The cancellation then drops only what never
  // came.
  ledger.receive(cancelled, "NGK-BKR6E", 8, nullptr, 29);
  ledger.cancel(cancelled, 26);

  // The counts run last, after every receipt and return, so each delta applies to the stock those
  // steps left.
  ledger.count("NGK-BKR6E", -1, "Недостача при пересчёте", 7);
  ledger.count("BOSCH-AR601S", 1, "Найдена при пересчёте склада", 3);
}

void seed_procurement_volume(store::Connection& db, const std::string& station_id, std::int64_t now, int orders) {
  // Nothing is written if there are no orders, the station is unknown, there are fewer than four
  // active items or there is no supplier.
  if (orders <= 0) return;
  std::string owner_user_id;
  {
    auto owner = db.prepare("SELECT owner_user_id FROM stations WHERE id = ?1");
    owner.bind(1, station_id);
    if (!owner.step()) return;
    owner_user_id = owner.text(0);
    owner.run();
  }
  constexpr int kLines = 4;
  std::vector<std::string> items;
  std::vector<std::string> suppliers;
  {
    auto query = db.prepare("SELECT id FROM stock_items WHERE station_id = ?1 AND active = 1 ORDER BY sku");
    query.bind(1, station_id);
    while (query.step()) items.push_back(query.text(0));
    auto names = db.prepare("SELECT id FROM suppliers WHERE station_id = ?1 ORDER BY name");
    names.bind(1, station_id);
    while (names.step()) suppliers.push_back(names.text(0));
  }
  if (items.size() < kLines || suppliers.empty()) return;
  const std::int64_t span = 120 * core::kDayMs;
  for (int k = 0; k < orders; ++k) {
    // Orders are spread evenly over 120 days, ending a day before now. With 120 orders, order 0 is
    // 121 days old and order 119 is two days old. Each order is received half a day after it is
    // created.
    std::int64_t created = now - span + span * k / orders - core::kDayMs;
    std::vector<api::stock::PurchaseLine> lines;
    for (int n = 0; n < kLines; ++n) {
      // With fewer than 7919 items, the four lines of one order always land on four different
      // items. Their offsets differ by 7919 × 1 to 3, and because 7919 is prime, no such offset is
      // a multiple of an item count between 4 and 7918. Each next order starts four items further
      // on.
      std::size_t item = (static_cast<std::size_t>(k) * kLines + static_cast<std::size_t>(n) * 7919) % items.size();
      // Quantities run from 2 to 10, and unit costs from 150 to 4149 roubles.
      lines.push_back({items[item], static_cast<double>(2 + (k + n) % 9), 150 + (k * 37 + n * 11) % 4000});
    }
    std::string number = "НГ-" + std::to_string(100000 + k);
    std::string order = api::stock::create_purchase_order(db, station_id, suppliers[static_cast<std::size_t>(k) % suppliers.size()],
                                                          number, "MANUAL", std::nullopt, "", lines, created);
    std::vector<procurement::ReceiptLine> received;
    auto query = db.prepare("SELECT id, quantity FROM purchase_order_lines WHERE purchase_order_id = ?1 ORDER BY sort_order");
    query.bind(1, order);
    while (query.step()) received.push_back({query.text(0), query.real(1), "НГ-" + std::to_string(k)});
    // Orders 0, 5, 10 and so on keep one unit of their last line outstanding, while at least one
    // unit of that line still arrives.
    if (k % 5 == 0) received.back().quantity -= 1;  // quantities start at 2
    auto outcome = procurement::receive_order(db, {station_id, owner_user_id, created + core::kDayMs / 2}, order, received,
                                              std::nullopt);
    if (outcome.status >= 300) throw std::runtime_error("procurement volume: receipt refused: " + outcome.body.dump());
  }
}

}  // namespace crmapi::seed
