/*
 * Fills a demo station's warehouse: a fixed catalogue whose every item gets a purchase history
 * ending at its listed quantity, plus an optional run of generated items for volume.
 * seed_demo_stock first creates the suppliers and reads the station's open work orders, so it must
 * run after the work orders exist. Then, for each catalogue item, it writes the item row, its
 * receipt, consumption and write-off movements, and a batch tied to that receipt. When the item
 * has a reserve, it also writes a part line, a reservation and a RESERVE movement on an open
 * order, and it finishes with two purchase orders. seed_stock_volume shares only the movement
 * helper and writes generated items with ten movements each.
 */
#include "seed/demo_stock.h"

#include <vector>

#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::seed {

namespace {

// One catalogue row of the demo warehouse. Prices are whole roubles, min_stock and on_hand are
// bound as doubles, and a null barcode is stored as SQL NULL rather than an empty string.
struct StockSeed {
  const char* sku;
  const char* title;
  const char* brand;
  const char* category;
  const char* barcode;
  const char* location;
  std::int64_t purchase_rub;
  std::int64_t sale_rub;
  double min_stock;
  double on_hand;
  int reserve;  // units reserved on open work orders
  const char* supplier;
  // false marks an item switched off; it is still inserted with its full movement history.
  bool active;
};

// A function-local static, so the list is built once on first use and keeps a fixed order.
// Purchase order lines below name items by their position here, so reordering or inserting entries
// changes which items those orders refer to.
const std::vector<StockSeed>& stock() {
  static const std::vector<StockSeed> list = {
      {"CAS-EDGE-5W30-4", "Масло моторное Castrol EDGE 5W-30, 4 л", "Castrol", "OILS", "4008177071454", "A-01-1", 3200,
       4350, 4, 12, 1, "Автодок", true},
      {"MANN-W712-95", "Фильтр масляный MANN W 712/95", "MANN-FILTER", "FILTERS", "4011558738108", "B-02-3", 540, 890, 5,
       18, 0, "Автодок", true},
      {"MANN-C26003", "Фильтр воздушный MANN C 26 003", "MANN-FILTER", "FILTERS", "4011558032305", "B-02-4", 750, 1150, 3,
       6, 0, "Автодок", true},
      {"BREMBO-P30045", "Колодки тормозные передние Brembo P 30 045", "Brembo", "BRAKES", "8020584052513", "C-01-2", 2900,
       4200, 2, 4, 1, "Армтек", true},
      {"TRW-GDB1550", "Колодки тормозные задние TRW GDB1550", "TRW", "BRAKES", "3322936155009", "C-01-3", 1700, 2600, 2, 0,
       0, "Армтек", true},
      {"NGK-BKR6E", "Свеча зажигания NGK BKR6E", "NGK", "IGNITION", "087295119228", "B-04-1", 260, 420, 8, 24, 4, "Emex",
       true},
      {"VARTA-BD60", "Аккумулятор VARTA Blue Dynamic 60 А·ч", "VARTA", "ELECTRICAL", "4016987119433", "D-01-1", 7600, 9800,
       1, 3, 1, "Emex", true},
      {"GATES-K015603XS", "Комплект ГРМ Gates K015603XS", "Gates", "ENGINE", "5414465413409", "D-03-2", 6400, 8900, 1, 1, 1,
       "Армтек", true},
      {"FEBI-G12-5", "Антифриз febi G12+, 5 л", "febi bilstein", "OILS", "4027816227542", "A-02-2", 1450, 2100, 3, 2, 0,
       "Автодок", true},
      {"BOSCH-AR601S", "Щётки стеклоочистителя Bosch Aerotwin AR601S", "Bosch", "BODY", "3397118911", "E-01-1", 1300, 1990,
       2, 5, 0, "Emex", true},
      {"LM-3924", "Промывка двигателя Liqui Moly Pro-Line, 500 мл", "Liqui Moly", "CONSUMABLES", "4100420039240", "A-03-1",
       520, 850, 4, 9, 0, "Автодок", true},
      {"SKF-VKBA3525", "Подшипник ступицы SKF VKBA 3525", "SKF", "SUSPENSION", "7316574484211", "C-03-1", 2300, 3400, 1, 2,
       0, "Армтек", true},
      {"LEMF-3700201", "Тяга рулевая Lemförder 37002 01", "Lemförder", "SUSPENSION", "4030664150138", "C-04-2", 1900, 2850,
       1, 2, 0, "Армтек", true},
      {"MOTUL-8100-5W40-1", "Масло моторное Motul 8100 X-cess 5W-40, 1 л", "Motul", "OILS", "3374650237398", "A-01-3", 980,
       1390, 6, 14, 0, "Emex", true},
      {"SACHS-313478", "Амортизатор передний SACHS 313 478", "SACHS", "SUSPENSION", "4013872639741", "C-02-1", 4100, 5900,
       2, 2, 2, "Армтек", true},
      {"PERCHATKI-NITR-100", "Перчатки нитриловые, 100 шт", "", "CONSUMABLES", nullptr, "E-02-1", 690, 0, 2, 7, 0, "Emex",
       true},
      {"HOMUT-SET-50", "Набор хомутов 50 шт", "", "OTHER", nullptr, "E-03-2", 350, 600, 0, 3, 0, "Emex", true},
      {"PHILIPS-H4-OLD", "Лампа H4 Philips Vision (снята с продажи)", "Philips", "ELECTRICAL", "8727900377033", "E-04-1",
       240, 390, 0, 0, 0, "Emex", false},
  };
  return list;
}

// Suppliers are created in this order, so supplier_ids[0..2] match these names and
// Purchase::supplier and the batch's index % 3 select from them.
const char* kSuppliers[] = {"Автодок", "Армтек", "Emex"};

// Writes one ledger row. on_hand and reserved are signed deltas, and an absent order_id is bound
// as NULL. It never updates stock_items, so each caller keeps the item's totals equal to its
// movements itself.
void movement(store::Connection& db, const std::string& station_id, const std::string& item_id, const char* kind,
              double on_hand, double reserved, const char* note, const std::optional<std::string>& order_id,
              std::int64_t at) {
  db.prepare(
        "INSERT INTO stock_movements (id, station_id, item_id, kind, on_hand_delta, reserved_delta, note, order_id, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
      .bind(1, core::new_uuid()).bind(2, station_id).bind(3, item_id).bind(4, kind).bind(5, on_hand).bind(6, reserved)
      .bind(7, note).bind(8, order_id).bind(9, at).run();
}

}  // namespace

void seed_demo_stock(store::Connection& db, const std::string& station_id, const std::string& branch_id,
                     std::int64_t now) {
  std::int64_t day = core::kDayMs;
  // Filled in kSuppliers order; the suppliers are dated 200 days back, before any item (130 days)
  // or movement (at most 110 days).
  std::vector<std::string> supplier_ids;
  for (const char* name : kSuppliers) {
    supplier_ids.push_back(core::new_uuid());
    db.prepare("INSERT INTO suppliers (id, station_id, name, phone, created_at) VALUES (?1, ?2, ?3, '+74950000000', ?4)")
        .bind(1, supplier_ids.back()).bind(2, station_id).bind(3, name).bind(4, now - 200 * day).run();
  }
  // Open work orders of the demo schedule, oldest first, to reserve parts on.
  std::vector<std::pair<std::string, std::int64_t>> open_orders;
  {
    // Oldest first, with number breaking ties, so the round robin below hands reservations out in
    // a repeatable order. Orders in other statuses never receive reservations.
    auto query = db.prepare(
        "SELECT id, number FROM work_orders WHERE station_id = ?1 AND status IN ('OPEN', 'IN_PROGRESS') "
        "ORDER BY created_at, number");
    query.bind(1, station_id);
    while (query.step()) open_orders.emplace_back(query.text(0), query.integer(1));
  }
  // Item ids by catalogue position, so purchase order lines can look an item up by its index.
  std::vector<std::string> item_ids;
  // Advances only when an item actually reserves, cycling through open_orders.
  std::size_t next_order = 0;
  // Catalogue position; it drives each item's history length, dates and batch supplier.
  int index = 0;
  for (const StockSeed& item : stock()) {
    std::string id = core::new_uuid();
    item_ids.push_back(id);
    // reserved starts at 0 and is raised only by the reservation step below, so it always equals
    // the item's RESERVE movements. updated_at is set equal to created_at through the shared ?16.
    db.prepare(
          "INSERT INTO stock_items (id, station_id, branch_id, sku, title, brand, category, barcode, location_code, "
          "purchase_rub, sale_rub, min_stock, on_hand, reserved, active, supplier_name, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, 0, ?14, ?15, ?16, ?16)")
        .bind(1, id).bind(2, station_id).bind(3, branch_id).bind(4, item.sku).bind(5, item.title).bind(6, item.brand)
        .bind(7, item.category).bind(8, item.barcode ? std::optional<std::string>(item.barcode) : std::nullopt)
        .bind(9, item.location).bind(10, item.purchase_rub).bind(11, item.sale_rub).bind(12, item.min_stock)
        .bind(13, item.on_hand).bind(14, item.active).bind(15, item.supplier).bind(16, now - 130 * day).run();

    // Four months of history that ends at today's quantity: a delivery, use in work, a write-off.
    double used = 2 + index % 4;
    // Every third item (index 0, 3, 6, …) loses one unit to a write-off. used runs 2 to 5 by index
    // % 4.
    double written_off = index % 3 == 0 ? 1 : 0;
    // The receipt is sized so the history nets to on_hand. For example, index 0: used 2,
    // written_off 1, on_hand 12 gives delivered 15, and 15 − 2 − 1 = 12. Index 4 (on_hand 0): used
    // 2, written_off 0, delivered 2.
    double delivered = item.on_hand + used + written_off;
    // Histories start 110 days back for the first item and one day later per item, so index 17
    // starts 93 days back.
    std::int64_t start = now - (110 - index) * day;
    movement(db, station_id, id, "PURCHASE_RECEIPT", delivered, 0, "Поставка по счёту", std::nullopt, start);
    // Consumption is dated 8, 23, 38, 53 and 68 days after start. With at most five uses and the
    // latest start 93 days back, the last movement still lies about 25 days before now.
    for (int i = 0; i < static_cast<int>(used); ++i) {
      movement(db, station_id, id, "CONSUMED", -1, 0, "Выдано в работу", std::nullopt, start + (8 + i * 15) * day);
    }
    if (written_off > 0) movement(db, station_id, id, "WRITE_OFF", -written_off, 0, "Повреждена упаковка", std::nullopt, start + 40 * day);
    // INSERT…SELECT copies the id of this item's single PURCHASE_RECEIPT movement, so exactly one
    // batch row results. consumed_qty is used + written_off, so received minus consumed equals
    // on_hand.
    db.prepare(
          "INSERT INTO stock_batches (id, station_id, item_id, movement_id, supplier_id, received_qty, consumed_qty, "
          "unit_cost_rub, created_at) "
          "SELECT ?1, ?2, ?3, id, ?4, ?5, ?8, ?6, ?7 FROM stock_movements WHERE item_id = ?3 AND kind = 'PURCHASE_RECEIPT'")
        .bind(1, core::new_uuid()).bind(2, station_id).bind(3, id).bind(4, supplier_ids[static_cast<std::size_t>(index) % 3])
        .bind(5, delivered).bind(6, item.purchase_rub).bind(7, start).bind(8, used + written_off).run();

    // Reservations on real open orders: a part line tied to the item, the reservation and its movement.
    if (item.reserve > 0 && !open_orders.empty()) {
      // Round robin. With three open orders, the first three reserving items go to orders 0, 1 and
      // 2 and the fourth goes back to order 0. When no order is open, the whole block is skipped
      // and reserved stays 0.
      const auto& [order_id, number] = open_orders[next_order++ % open_orders.size()];
      std::string line = core::new_uuid();
      // Line, reservation and movement all share one timestamp, a day before now.
      std::int64_t at = now - day;
      // A PART line carrying the item's sale price and purchase cost, linked through
      // stock_item_id, with a fixed sort_order of 100.
      db.prepare(
            "INSERT INTO work_order_lines (id, station_id, order_id, kind, title, quantity, price_rub, cost_rub, "
            "stock_item_id, sort_order, created_at) VALUES (?1, ?2, ?3, 'PART', ?4, ?5, ?6, ?7, ?8, 100, ?9)")
          .bind(1, line).bind(2, station_id).bind(3, order_id).bind(4, item.title).bind(5, item.reserve)
          .bind(6, item.sale_rub).bind(7, item.purchase_rub).bind(8, id).bind(9, at).run();
      db.prepare(
            "INSERT INTO stock_reservations (id, station_id, order_id, item_id, line_id, quantity, status, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'RESERVED', ?7)")
          .bind(1, core::new_uuid()).bind(2, station_id).bind(3, order_id).bind(4, id).bind(5, line)
          .bind(6, item.reserve).bind(7, at).run();
      // The movement's note names the order by its number.
      std::string note = "Заказ-наряд № " + std::to_string(number);
      movement(db, station_id, id, "RESERVE", 0, item.reserve, note.c_str(), order_id, at);
      // Each item reserves at most once, so adding item.reserve here makes reserved equal to the
      // sum of its RESERVE movements.
      db.prepare("UPDATE stock_items SET reserved = reserved + ?2 WHERE id = ?1").bind(1, id).bind(2, item.reserve).run();
    }
    ++index;
  }

  // Purchase orders awaiting delivery feed "Ожидается поставок".
  struct Purchase {
    // Order number as it is stored.
    const char* number;
    // Index into supplier_ids.
    std::size_t supplier;
    std::vector<std::pair<std::size_t, double>> lines;  // item index, quantity
  };
  // Lines name catalogue positions. For example, {4, 6} is six units of the fifth catalogue item.
  // These indexes must stay within stock() and item_ids.
  const Purchase purchases[] = {{"АТ-2291", 1, {{4, 6}, {7, 1}}}, {"ЕМ-77310", 2, {{5, 20}, {15, 4}}}};
  for (const Purchase& p : purchases) {
    std::string id = core::new_uuid();
    db.prepare(
          "INSERT INTO purchase_orders (id, station_id, supplier_id, number, status, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, 'ORDERED', ?5, ?5)")
        .bind(1, id).bind(2, station_id).bind(3, supplier_ids[p.supplier]).bind(4, p.number).bind(5, now - 2 * day).run();
    // Lines keep their listed order through sort_order 0, 1, ….
    int sort = 0;
    for (const auto& [item, quantity] : p.lines) {
      db.prepare(
            "INSERT INTO purchase_order_lines (id, purchase_order_id, item_id, quantity, unit_cost_rub, sort_order) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
          .bind(1, core::new_uuid()).bind(2, id).bind(3, item_ids[item]).bind(4, quantity)
          .bind(5, stock()[item].purchase_rub).bind(6, sort++).run();
    }
  }
}

// Generated items have no barcode, reservations or batches. A count of zero or less writes
// nothing.
void seed_stock_volume(store::Connection& db, const std::string& station_id, const std::string& branch_id,
                       std::int64_t now, int count) {
  static const char* kCategories[] = {"FILTERS", "BRAKES", "IGNITION", "OILS", "SUSPENSION",
                                      "ENGINE", "ELECTRICAL", "BODY", "CONSUMABLES", "OTHER"};
  static const char* kNames[] = {"Фильтр", "Колодки", "Свеча", "Масло", "Амортизатор", "Ремень", "Лампа", "Щётка", "Хомут", "Втулка"};
  static const char* kMakers[] = {"Bosch", "MANN", "TRW", "NGK", "KYB", "Gates", "Febi", "SKF"};
  std::int64_t day = core::kDayMs;
  for (int i = 0; i < count; ++i) {
    std::string id = core::new_uuid();
    // kind picks name and category by the same index, so each title matches its category, and i %
    // 10 cycles through all ten categories.
    int kind = i % 10;
    double on_hand = 0;
    // Starts fall between 118 and 108 days before now, by i % 11.
    std::int64_t start = now - 118 * day + (i % 11) * day;
    std::vector<std::pair<double, std::int64_t>> deltas;
    for (int m = 0; m < 10; ++m) {
      // Movements m = 0, 3, 6 and 9 receive 6 to 10 units, by (i + m) % 5, and the rest take one
      // unit each.
      double delta = m % 3 == 0 ? 6 + (i + m) % 5 : -1.0;
      // A consumption that would drive the running quantity below zero becomes a receipt of one
      // unit instead, so on_hand never goes negative.
      if (on_hand + delta < 0) delta = 1;
      on_hand += delta;
      // Movements are 11 days apart and shifted by i % 7 hours. The last one is 99 days after
      // start, so it is at least nine days before now.
      deltas.emplace_back(delta, start + m * 11 * day + (i % 7) * 3600 * 1000);
    }
    std::string sku = "BULK-" + std::to_string(100000 + i);
    std::string title = std::string(kNames[kind]) + " " + kMakers[i % 8] + " " + std::to_string(1000 + i);
    // on_hand is the sum of the deltas just computed, so the stored quantity matches the movements
    // written below. created_at is the start day.
    db.prepare(
          "INSERT INTO stock_items (id, station_id, branch_id, sku, title, brand, category, location_code, purchase_rub, "
          "sale_rub, min_stock, on_hand, reserved, supplier_name, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 0, 'Автодок', ?13, ?13)")
        .bind(1, id).bind(2, station_id).bind(3, branch_id).bind(4, sku).bind(5, title).bind(6, kMakers[i % 8])
        .bind(7, kCategories[kind]).bind(8, "R-" + std::to_string(i % 40) + "-" + std::to_string(i % 9))
        .bind(9, 100 + i % 5000).bind(10, 150 + i % 7000).bind(11, static_cast<double>(i % 6)).bind(12, on_hand)
        .bind(13, start).run();
    // Positive deltas are written as RECEIPT and negative ones as CONSUMED, with matching notes.
    for (const auto& [delta, at] : deltas) {
      movement(db, station_id, id, delta > 0 ? "RECEIPT" : "CONSUMED", delta, 0, delta > 0 ? "Поставка" : "Выдано в работу",
               std::nullopt, at);
    }
  }
}

}  // namespace crmapi::seed
