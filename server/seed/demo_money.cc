/*
 * Fills a station with about three months of finance history on top of the existing demo data.
 * seed_demo_money reads the main branch and its resources, adds a second branch with one bay and
 * one master, then walks each day from 90 to 10 days back. For each of the two branches it either
 * skips a quiet slot or calls insert_closed_order, which writes an appointment, a closed work
 * order, its lines, four status steps and its payments. Monthly expenses and leads with one call
 * each follow. renumber_orders runs last because seeded orders are inserted with negative
 * placeholder numbers.
 */
#include "seed/demo_money.h"

#include <array>
#include <optional>
#include <vector>

#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::seed {

namespace {

// Day offsets from the start of today's Moscow day; both ends are included, so the loop covers 81
// days.
constexpr int kFirstDay = -90;
constexpr int kLastDay = -10;
constexpr std::int64_t kHourMs = 3600LL * 1000;

// One work order line. Price and cost are whole rubles per unit, and quantity multiplies the price
// when the order total is summed.
struct Line {
  const char* kind;
  const char* title;
  double quantity;
  std::int64_t price_rub;
  std::int64_t cost_rub;  // 0: not known
};

// A job template: label becomes both the appointment's work label and the order's complaint, and
// lines become the order lines.
struct Work {
  const char* label;
  std::vector<Line> lines;
};

// Built once, on first call, as a function-local static. The seeding loop picks an entry by index
// modulo its seven entries.
const std::vector<Work>& works() {
  static const std::vector<Work> list = {
      {"Диагностика подвески", {{"WORK", "Диагностика подвески", 1, 900, 0}}},
      {"Замена амортизаторов", {{"WORK", "Замена передних амортизаторов", 1, 3600, 0},
                                {"PART", "Амортизатор передний KYB 339", 2, 5200, 3900}}},
      {"ТО-1", {{"WORK", "Техническое обслуживание ТО-1", 1, 4500, 0},
                {"PART", "Масло моторное Mobil 1 5W-30, 4 л", 1, 4100, 2950},
                {"PART", "Фильтр салонный Bosch 1 987 432 097", 1, 950, 0}}},
      {"Ремонт генератора", {{"WORK", "Ремонт генератора", 1, 4200, 0},
                             {"PART", "Щёточный узел генератора", 1, 1600, 0}}},
      {"Замена помпы", {{"WORK", "Замена помпы двигателя", 1, 3800, 0},
                        {"PART", "Помпа охлаждения SKF VKPC 81418", 1, 4700, 3400}}},
      {"Замена лампы фары", {{"WORK", "Замена лампы ближнего света фары", 2, 400, 0},
                             {"PART", "Лампа H7 Philips", 2, 650, 410}}},
      {"Мойка двигателя", {{"WORK", "Мойка двигательного отсека", 1, 1500, 0}}},
  };
  return list;
}

// A recurring cost booked once in each of the three seeded months. second_branch chooses which
// branch it is charged to, and an empty note is stored as NULL.
struct Expense {
  const char* category;
  std::int64_t amount_rub;
  int day_of_month;
  bool second_branch;
  const char* note;
};

const std::array<Expense, 9> kMonthlyExpenses = {{
    {"RENT", 180000, 1, false, "Аренда помещения, Варшавское шоссе"},
    {"RENT", 95000, 1, true, "Аренда бокса, Профсоюзная"},
    {"UTILITIES", 24300, 5, false, "Электроэнергия и вода"},
    {"EQUIPMENT", 38500, 9, true, "Обслуживание подъёмника"},
    {"ADVERTISING", 15000, 12, false, "Реклама на картах"},
    {"TAXES", 42000, 25, false, "Авансовый платёж по УСН"},
    {"SUPPLIES", 7600, 15, false, "Перчатки, ветошь, очиститель"},
    {"SUPPLIES", 4200, 20, true, ""},
    {"OTHER", 3500, 18, false, "Вывоз отходов"},
}};

// Lead content stored as given. Each lead also gets one answered outbound call.
struct LeadSeed {
  const char* name;
  const char* subject;
  const char* source;
  const char* stage;
};

const std::array<LeadSeed, 12> kLeads = {{
    {"Николай", "Замена сцепления", "PHONE", "WON"},
    {"Алина Сергеева", "ТО перед отпуском", "MESSENGER", "WON"},
    {"Тимур", "Стук в подвеске", "WALKIN", "WON"},
    {"Елена", "Диагностика ошибки ABS", "MESSENGER", "LOST"},
    {"Пётр Ильин", "Замена ремня ГРМ", "MANUAL", "WON"},
    {"Ксения", "Кузовной ремонт", "OTHER", "LOST"},
    {"Артём", "Шиномонтаж", "PHONE", "WON"},
    {"Виктор", "Чистка форсунок", "MANUAL", "LOST"},
    {"Дарья", "Замена аккумулятора", "MESSENGER", "WON"},
    {"Семён", "Развал-схождение", "WALKIN", "WON"},
    {"Юлия", "Заправка кондиционера", "PHONE", "WON"},
    {"Игорь", "Замена колодок", "PHONE", "LOST"},
}};

// Lists each customer of the station that has at least one vehicle, paired with that customer's
// smallest vehicle id; customers without vehicles drop out of the inner join. The result is
// ordered by creation, so the index-based pick in seed_demo_money is repeatable.
std::vector<std::pair<std::string, std::string>> customer_vehicles(store::Connection& db, const std::string& station) {
  std::vector<std::pair<std::string, std::string>> out;
  auto query = db.prepare(
      "SELECT c.id, MIN(v.id) FROM customers c JOIN vehicles v ON v.customer_id = c.id WHERE c.station_id = ?1 "
      "GROUP BY c.id ORDER BY c.created_at, c.id");
  query.bind(1, station);
  while (query.step()) out.emplace_back(query.text(0), query.text(1));
  return out;
}

// Adds a bay or master resource to a branch and returns its new id.
std::string insert_resource(store::Connection& db, const std::string& station, const std::string& branch,
                            const char* name, const char* kind, int sort_order, std::int64_t at) {
  std::string id = core::new_uuid();
  db.prepare(
        "INSERT INTO resources (id, station_id, branch_id, name, kind, sort_order, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind(1, id).bind(2, station).bind(3, branch).bind(4, name).bind(5, kind).bind(6, sort_order).bind(7, at).run();
  return id;
}

// Where and when an order happens: branch, bay, optional master, and the hour of day its
// appointment starts.
struct Place {
  std::string branch;
  std::string bay;
  std::optional<std::string> master;
  int hour;
};

// Writes one finished visit for customer (customer id, vehicle id), starting at starts and lasting
// an hour. The order number is -1 - index, a placeholder below zero that renumber_orders later
// replaces.
void insert_closed_order(store::Connection& db, const std::string& station, const std::string& owner, const Place& place,
                         const std::pair<std::string, std::string>& customer, const Work& work, std::int64_t starts,
                         int index) {
  std::int64_t ends = starts + kHourMs;
  std::string label;
  std::string client;
  {
    // Reads the client's name, phone and a car label of the form "label, plate". When the plate is
    // NULL the concatenation yields NULL, and COALESCE drops the suffix.
    auto query = db.prepare(
        "SELECT c.name, c.phone, v.label || COALESCE(', ' || v.plate, '') FROM customers c JOIN vehicles v ON v.id = ?2 "
        "WHERE c.id = ?1");
    query.bind(1, customer.first).bind(2, customer.second);
    query.step();
    client = query.text(0);
    label = query.text(2);
    std::string phone = query.text(1);
    query.run();
    std::string appointment = core::new_uuid();
    // The appointment is marked DONE and dated two days before its start, as if it had been booked
    // in advance.
    db.prepare(
          "INSERT INTO appointments (id, station_id, branch_id, resource_id, master_id, customer_id, vehicle_id, "
          "starts_at, ends_at, status, client_name, phone, car_label, work_label, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'DONE', ?10, ?11, ?12, ?13, ?14, ?14)")
        .bind(1, appointment).bind(2, station).bind(3, place.branch).bind(4, place.bay).bind(5, place.master)
        .bind(6, customer.first).bind(7, customer.second).bind(8, starts).bind(9, ends).bind(10, client)
        .bind(11, phone).bind(12, label).bind(13, work.label).bind(14, starts - 2 * core::kDayMs).run();

    std::string order = core::new_uuid();
    // The order opens ten minutes before the appointment and closes at its end, so closed_at and
    // updated_at both equal ends.
    std::int64_t created = starts - 10 * 60 * 1000;
    db.prepare(
          "INSERT INTO work_orders (id, station_id, number, appointment_id, status, complaint, created_at, updated_at, "
          "closed_at) VALUES (?1, ?2, ?3, ?4, 'CLOSED', ?5, ?6, ?7, ?7)")
        .bind(1, order).bind(2, station).bind(3, -1 - index).bind(4, appointment).bind(5, work.label)
        .bind(6, created).bind(7, ends).run();
    std::int64_t total = 0;
    int sort = 0;
    for (const Line& line : work.lines) {
      db.prepare(
            "INSERT INTO work_order_lines (id, station_id, order_id, kind, title, quantity, price_rub, cost_rub, "
            "sort_order, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
          .bind(1, core::new_uuid()).bind(2, station).bind(3, order).bind(4, line.kind).bind(5, line.title)
          .bind(6, line.quantity).bind(7, line.price_rub).bind(8, line.cost_rub).bind(9, sort++).bind(10, created).run();
      // The total is the sum of quantity times unit price, truncated to whole rubles. For example,
      // the headlight job gives 2 × 400 + 2 × 650 = 2100.
      total += static_cast<std::int64_t>(line.quantity * static_cast<double>(line.price_rub));
    }
    // Empty for the first row, so OPEN is recorded with a NULL from_status.
    std::optional<std::string> from;
    std::int64_t at = created;
    // Steps are 15 minutes apart from created: OPEN at start minus 10 minutes, IN_PROGRESS at plus
    // 5, READY at plus 20. CLOSED is pinned to ends, at start plus 60.
    for (const char* to : {"OPEN", "IN_PROGRESS", "READY", "CLOSED"}) {
      db.prepare(
            "INSERT INTO work_order_status_history (id, station_id, order_id, from_status, to_status, user_id, "
            "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
          .bind(1, core::new_uuid()).bind(2, station).bind(3, order).bind(4, from).bind(5, to).bind(6, owner)
          .bind(7, to == std::string_view("CLOSED") ? ends : at).run();
      from = to;
      at += 15 * 60 * 1000;
    }
    auto pay = [&](const char* kind, const char* method, std::int64_t amount, std::int64_t when) {
      db.prepare(
            "INSERT INTO work_order_payments (id, station_id, order_id, kind, method, amount_rub, created_by, "
            "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
          .bind(1, core::new_uuid()).bind(2, station).bind(3, order).bind(4, kind).bind(5, method).bind(6, amount)
          .bind(7, owner).bind(8, when).run();
    };
    // Every sixth order (index 5, 11, 17…) with a total over 2000 is paid 1000 short. The rest are
    // paid in full, by card on even indexes and in cash on odd ones.
    if (index % 6 == 5 && total > 2000) {
      pay("PAYMENT", "CASH", total - 1000, ends);  // a part still owed
    } else {
      pay("PAYMENT", index % 2 == 0 ? "CARD" : "CASH", total, ends);
    }
    // Orders with index 4, 13, 22… also get a 500 card refund one day after closing, on top of
    // their payment.
    if (index % 9 == 4) pay("REFUND", "CARD", 500, ends + core::kDayMs);
  }
}

// Numbers follow the order of creation from 1041, and the station's next number follows the last.
void renumber_orders(store::Connection& db, const std::string& station) {
  // Moves every current number below zero first, so none can equal a number from 1041 upward while
  // rows are renumbered one at a time. For example, 5 becomes -1000005 and the placeholder -1
  // becomes -999999.
  db.prepare("UPDATE work_orders SET number = -number - 1000000 WHERE station_id = ?1").bind(1, station).run();
  std::vector<std::string> ids;
  {
    // Creation time, with id as tie-breaker, decides the sequence, so base orders and seeded ones
    // interleave by date.
    auto query = db.prepare("SELECT id FROM work_orders WHERE station_id = ?1 ORDER BY created_at, id");
    query.bind(1, station);
    while (query.step()) ids.push_back(query.text(0));
  }
  std::int64_t number = 1041;
  for (const std::string& id : ids) {
    db.prepare("UPDATE work_orders SET number = ?2 WHERE id = ?1").bind(1, id).bind(2, number++).run();
  }
  // After the loop, number is one past the last assigned value, and it becomes the next number the
  // station hands out.
  db.prepare("UPDATE stations SET next_order_number = ?2 WHERE id = ?1").bind(1, station).bind(2, number).run();
}

}  // namespace

void seed_demo_money(store::Connection& db, const std::string& station_id, const std::string& owner_user_id,
                     std::int64_t now_ms) {
  // All dates are offsets from the start of the current Moscow day. The second branch is dated as
  // opened 420 days earlier.
  const std::int64_t today = core::moscow_day_start(now_ms);
  const std::int64_t opened = today - 420 * core::kDayMs;
  std::string main_branch;
  std::vector<std::string> main_bays;
  std::vector<std::string> main_masters;
  {
    // Takes the branch flagged main, or failing that the oldest one.
    auto query = db.prepare("SELECT id FROM branches WHERE station_id = ?1 ORDER BY is_main DESC, created_at LIMIT 1");
    query.bind(1, station_id);
    query.step();
    main_branch = query.text(0);
    query.run();
    // Resources of kind POST become bays and all others masters, both in sort_order. This query
    // covers every resource of the station, not only the main branch's, and runs before the second
    // branch's resources exist.
    auto resources = db.prepare("SELECT id, kind FROM resources WHERE station_id = ?1 ORDER BY sort_order");
    resources.bind(1, station_id);
    while (resources.step()) (resources.text(1) == "POST" ? main_bays : main_masters).push_back(resources.text(0));
  }
  // The second branch and its two resources are inserted before the empty-input check below, so
  // they exist even when no orders are seeded.
  std::string second_branch = core::new_uuid();
  db.prepare(
        "INSERT INTO branches (id, station_id, name, address, is_main, created_at) VALUES (?1, ?2, ?3, ?4, 0, ?5)")
      .bind(1, second_branch).bind(2, station_id).bind(3, "Мотор-Сити на Профсоюзной")
      .bind(4, "Москва, Профсоюзная улица, 56").bind(5, opened).run();
  std::string second_bay = insert_resource(db, station_id, second_branch, "Пост 5 — экспресс", "POST", 10, opened);
  std::string second_master = insert_resource(db, station_id, second_branch, "Дмитрий Волков", "MASTER", 11, opened);

  auto customers = customer_vehicles(db, station_id);
  // Without customers, bays or masters nothing more is written: no orders, expenses, leads or
  // renumbering.
  if (customers.empty() || main_bays.empty() || main_masters.empty()) return;
  int index = 0;
  for (int day = kFirstDay; day <= kLastDay; ++day) {
    // Main-branch bays and masters rotate by the day's distance from today. With, say, three bays,
    // day -90 uses bay 0 and day -89 uses bay 2.
    std::int64_t midnight = today + day * core::kDayMs;
    // The main branch works evenings after the demo visits; the second branch mornings.
    std::vector<Place> places = {
        {main_branch, main_bays[static_cast<std::size_t>(-day) % main_bays.size()],
         main_masters[static_cast<std::size_t>(-day) % main_masters.size()], 19},
        {second_branch, second_bay, second_master, 11}};
    for (const Place& place : places) {
      // index counts every slot, skipped or not, so the quiet pattern shifts. At day -90, slot
      // index 0 gives -90 % 5 == 0 and is skipped, while index 1 gives -89, whose remainder is -4,
      // and gets an order.
      if ((index + day) % 5 == 0) {
        ++index;
        continue;  // a quiet day
      }
      // Stepping by 7 through the customer list spreads visits across customers instead of
      // repeating neighbours.
      const auto& customer = customers[static_cast<std::size_t>(index * 7 % static_cast<int>(customers.size()))];
      const Work& work = works()[static_cast<std::size_t>(index % static_cast<int>(works().size()))];
      insert_closed_order(db, station_id, owner_user_id, place, customer, work, midnight + place.hour * kHourMs, index);
      ++index;
    }
  }

  for (int month = 0; month < 3; ++month) {
    for (const Expense& expense : kMonthlyExpenses) {
      // Each month counts back in 30-day blocks to noon. Month 0 rent on day 1 lands 29 days
      // before today; month 2 taxes on day 25 land 60 + 30 - 25 = 65 days back.
      std::int64_t spent = today - (month * 30 + 30 - expense.day_of_month) * core::kDayMs + 12 * kHourMs;
      db.prepare(
            "INSERT INTO expenses (id, station_id, branch_id, category, amount_rub, spent_at, note, created_by, "
            "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?6)")
          .bind(1, core::new_uuid()).bind(2, station_id).bind(3, expense.second_branch ? second_branch : main_branch)
          .bind(4, expense.category).bind(5, expense.amount_rub).bind(6, spent)
          .bind(7, expense.note[0] != '\0' ? std::optional<std::string>(expense.note) : std::nullopt)
          .bind(8, owner_user_id).run();
    }
  }

  int lead_index = 0;
  for (const LeadSeed& lead : kLeads) {
    // Leads are spaced six days apart, starting 12 days back at 11 hours past midnight, so the
    // twelfth is 78 days back. Every third lead (index 0, 3, 6, 9) goes to the second branch, and
    // phones differ by a suffix counting from 1000.
    std::int64_t created = today - (12 + lead_index * 6) * core::kDayMs + 11 * kHourMs;
    std::string lead_id = core::new_uuid();
    db.prepare(
          "INSERT INTO leads (id, station_id, branch_id, name, phone, subject, source, stage, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)")
        .bind(1, lead_id).bind(2, station_id).bind(3, lead_index % 3 == 0 ? second_branch : main_branch)
        .bind(4, lead.name).bind(5, "+7916777" + std::to_string(1000 + lead_index)).bind(6, lead.subject)
        .bind(7, lead.source).bind(8, lead.stage).bind(9, created).run();
    db.prepare(
          "INSERT INTO lead_calls (id, station_id, lead_id, direction, outcome, notes, duration_seconds, occurred_at) "
          "VALUES (?1, ?2, ?3, 'OUTBOUND', 'ANSWERED', ?4, 120, ?5)")
        .bind(1, core::new_uuid()).bind(2, station_id).bind(3, lead_id).bind(4, "Обсудили работы и стоимость.")
        .bind(5, created + 30 * 60 * 1000).run();
    ++lead_index;
  }
  // Runs last so that the seeded orders' placeholder numbers are replaced together with the base
  // orders' numbers.
  renumber_orders(db, station_id);
}

}  // namespace crmapi::seed
