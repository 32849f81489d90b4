/*
 * Builds a complete demo service station in a database that has no stations yet, and reports the
 * generated logins as JSON or text. Fixed tables of customers, works, bookings and leads refer to
 * each other by position. As rows are inserted, the Ids struct collects the new UUIDs in the same
 * order, so a table index maps straight to a database id. seed_demo must run its steps in a set
 * order: the owner user and station come first, then station setup and resources in one
 * transaction, then staff and other accounts. After that, one transaction holds customers,
 * bookings, leads and every other demo seeder. Leads need the staff and booking ids filled in
 * earlier, and bookings need customer and resource ids.
 */
#include "seed/demo_station.h"

#include <array>
#include <nlohmann/json.hpp>

#include "core/crypto.h"
#include "core/time.h"
#include "seed/demo_customers.h"
#include "seed/demo_acts.h"
#include "seed/demo_admin.h"
#include "seed/demo_calendar.h"
#include "seed/demo_catalogue.h"
#include "seed/demo_notifications.h"
#include "seed/demo_money.h"
#include "seed/demo_orders.h"
#include "seed/demo_registers.h"
#include "seed/demo_stock.h"
#include "seed/demo_partner.h"
#include "seed/demo_procurement.h"
#include "seed/demo_support.h"
#include "seed/demo_telephony.h"
#include "seed/demo_staff.h"
#include "store/accounts.h"

namespace crmapi::seed {

namespace {

using nlohmann::json;

// One car of a seed customer. Its label and plate are joined by car_label for appointments, and
// its mileage is copied onto every work order for it.
struct VehicleSeed {
  const char* label;
  const char* plate;
  const char* vin;
  int year;
  int mileage_km;
};

// A seed customer. The position of each vehicle in the vector is the vehicle index used by
// BookingSeed.vehicle and by Ids.vehicles.
struct CustomerSeed {
  const char* name;
  const char* phone;
  const char* notes;
  std::vector<VehicleSeed> vehicles;
};

// One work order line. The table uses kind "WORK" or "PART", with zero cost on work lines. Totals
// are quantity times price_rub, so four balancing lines at 300 add 1200.
struct LineSeed {
  const char* kind;
  const char* title;
  double quantity;
  std::int64_t price_rub;
  std::int64_t cost_rub;
};

// A type of job. The label becomes the appointment work label and the order complaint. The
// subcategory and duration are also stored as the station's work_durations. The duration sets the
// appointment end and the order's update time.
struct WorkSeed {
  const char* label;
  const char* subcategory;
  int duration_min;
  std::vector<LineSeed> lines;
};

// Appointment of the demo schedule: day relative to today (Moscow), start hour, bay, master, customer,
// vehicle of that customer, work, appointment status, and the work order status ("" for none).
struct BookingSeed {
  // Added to the Moscow start of today, so -1 is yesterday and 2 is the day after tomorrow.
  int day;
  int hour;
  // Index into Ids.bays, which holds four bays (0 to 3).
  int bay;
  int master;  // -1: none
  // Index into customers() and Ids.customers. vehicle indexes that customer's own vehicle list, so
  // it must stay below the customer's vehicle count.
  int customer;
  int vehicle;
  // Index into works().
  int work;
  const char* status;
  const char* order_status;
  // Marketplace bookings get a fresh request id, origin MARKETPLACE and a fixed note; all others
  // get origin CRM and an empty note.
  bool marketplace;
};

struct LeadSeed {
  const char* name;
  const char* phone;
  const char* subject;
  const char* car_label;
  const char* source;
  const char* stage;
  // Creation time is now minus this many hours.
  int created_hours_ago;
  // A negative value gives a contact time already passed, e.g. -2 is two hours before now.
  int next_contact_hours;  // relative to now; 0: none
  // Counts only positions in bookings(), never the generated history visits, because only those
  // ids go into Ids.bookings.
  int booking;             // index into the bookings, -1: none
  // Index into Ids.staff, which seed_demo fills with the mechanic first and the dispatcher second.
  int assignee;            // 0 mechanic, 1 dispatcher, -1 none
  const char* notes;
  // Empty notes and lost_reason are stored as NULL.
  const char* lost_reason;
};

// Built once on first call and returned by reference. The position of each customer is its index
// everywhere else, so reordering entries changes which customer every booking and lead points at.
const std::vector<CustomerSeed>& customers() {
  static const std::vector<CustomerSeed> list = {
      {"Смирнов Алексей Викторович", "+79161234501", "Постоянный клиент, предпочитает оригинальные запчасти.",
       {{"Kia Rio", "А123ВС777", "Z94CB41AAKR123456", 2019, 86400}}},
      {"Кузнецова Мария Олеговна", "+79031112233", "", {{"Hyundai Solaris", "В456ОР799", "Z94K241CBLR234567", 2020, 54200}}},
      {"Попов Дмитрий Сергеевич", "+79262223344", "Два автомобиля, корпоративная оплата по счёту.",
       {{"Toyota Camry", "Е789КМ177", "XW7BF4FK10S345678", 2018, 121300},
        {"Lada Largus", "Н321ТХ750", "XTAKS0Y5LG0456789", 2016, 187650}}},
      {"Васильева Елена Андреевна", "+79853334455", "", {{"Volkswagen Polo", "К654МН197", "XW8ZZZ61ZMG567890", 2021, 32800}}},
      {"Михайлов Павел Игоревич", "+79154445566", "", {{"Škoda Octavia", "М987АВ750", "TMBAG7NE8H0678901", 2017, 143900}}},
      {"Новикова Ольга Петровна", "+79645556677", "Просит звонить после 18:00.",
       {{"Renault Duster", "О111РС777", "X7LHSRH8N6K789012", 2019, 98100}}},
      {"Фёдоров Артём Валерьевич", "+79096667788", "", {{"BMW X5", "Р222СТ199", "WBAKS410X00890123", 2015, 165400}}},
      {"Морозова Анна Дмитриевна", "+79267778899", "", {{"Mazda CX-5", "С333ТУ777", "JMZKF1W2A00901234", 2020, 61700}}},
      {"Волков Николай Иванович", "+79168889900", "", {{"Lada Vesta", "Т444УХ750", "XTAGFL110NY012345", 2022, 24300}}},
      {"Алексеева Татьяна Юрьевна", "+79037001122", "", {{"Nissan Qashqai", "У555ХА977", "SJNFAAJ11U1123450", 2018, 109800}}},
      {"Лебедев Сергей Михайлович", "+79857002233", "", {{"Haval Jolion", "Х666АВ799", "XZGFF06A5PA234561", 2023, 15200}}},
      {"Семёнов Виктор Алексеевич", "+79167003344", "Гарантийный клиент по Chery.",
       {{"Chery Tiggo 7 Pro", "А777ВЕ197", "LVVDB21B8ND345672", 2022, 41000},
        {"Mercedes-Benz E 200", "В888ЕК777", "WDD2130421A456783", 2016, 132500}}},
      {"Егорова Наталья Сергеевна", "+79267004455", "", {{"Geely Coolray", "Е999КМ750", "Y4K8752S0MB567894", 2021, 47600}}},
      {"Павлов Максим Андреевич", "+79097005566", "", {{"Škoda Rapid", "К010МН777", "XW8AC2NH8KK678905", 2019, 88300}}},
  };
  return list;
}

// Nine jobs. The position is BookingSeed.work, and insert_history picks a job with a modulo over
// the list size.
const std::vector<WorkSeed>& works() {
  static const std::vector<WorkSeed> list = {
      {"Замена масла и фильтра", "oil-change", 60,
       {{"WORK", "Замена моторного масла и масляного фильтра", 1, 1200, 0},
        {"PART", "Масло моторное Castrol EDGE 5W-30, 4 л", 1, 4350, 3200},
        {"PART", "Фильтр масляный MANN W 712/95", 1, 890, 540}}},
      {"Замена тормозных колодок", "brake-pads", 90,
       {{"WORK", "Замена передних тормозных колодок", 1, 1800, 0},
        {"PART", "Колодки тормозные передние Brembo P 30 045", 1, 4200, 2900}}},
      {"Шиномонтаж", "tire-service", 60,
       {{"WORK", "Шиномонтаж R16, 4 колеса", 1, 3200, 0}, {"WORK", "Балансировка колёс", 4, 300, 0}}},
      {"Компьютерная диагностика", "diagnostics", 60, {{"WORK", "Компьютерная диагностика двигателя", 1, 1500, 0}}},
      {"ТО-2 (60 000 км)", "maintenance", 180,
       {{"WORK", "Техническое обслуживание ТО-2", 1, 6500, 0},
        {"PART", "Фильтр воздушный MANN C 26 003", 1, 1150, 750},
        {"PART", "Свеча зажигания NGK BKR6E", 4, 420, 260},
        {"PART", "Масло моторное Castrol EDGE 5W-30, 4 л", 1, 4350, 3200}}},
      {"Замена аккумулятора", "battery", 30,
       {{"WORK", "Замена аккумуляторной батареи", 1, 600, 0},
        {"PART", "Аккумулятор VARTA Blue Dynamic 60 А·ч", 1, 9800, 7600}}},
      {"Развал-схождение", "wheel-alignment", 60, {{"WORK", "Регулировка углов установки колёс", 1, 2500, 0}}},
      {"Замена ремня ГРМ", "timing-belt", 240,
       {{"WORK", "Замена ремня ГРМ с роликами", 1, 7500, 0}, {"PART", "Комплект ГРМ Gates K015603XS", 1, 8900, 6400}}},
      {"Заправка кондиционера", "air-conditioning", 60, {{"WORK", "Заправка кондиционера фреоном R134a", 1, 2800, 0}}},
  };
  return list;
}

// Fixed demo schedule around today. A position here is what LeadSeed.booking refers to. Each
// entry's bay, master and vehicle must fit the lists they index: entries using vehicle 1 point at
// customers 2 and 11, which each have two cars.
const std::vector<BookingSeed>& bookings() {
  static const std::vector<BookingSeed> list = {
      {-9, 10, 0, 0, 0, 0, 0, "DONE", "CLOSED", false},
      {-8, 12, 1, 1, 2, 0, 4, "DONE", "CLOSED", false},
      {-6, 9, 2, 2, 3, 0, 2, "DONE", "CLOSED", false},
      {-5, 15, 3, 0, 6, 0, 3, "CANCELLED", "CANCELLED", false},
      {-4, 11, 0, 1, 11, 1, 7, "DONE", "CANCELLED", false},
      {-3, 14, 1, 2, 4, 0, 1, "DONE", "READY", false},
      {-2, 10, 3, 0, 9, 0, 3, "DONE", "", false},
      {-1, 9, 0, 0, 7, 0, 4, "IN_PROGRESS", "READY", false},
      {-1, 16, 2, -1, 12, 0, 2, "CANCELLED", "", false},
      {0, 9, 0, 0, 2, 1, 1, "IN_PROGRESS", "IN_PROGRESS", false},
      {0, 10, 1, 1, 5, 0, 7, "IN_PROGRESS", "IN_PROGRESS", false},
      {0, 11, 2, 2, 13, 0, 2, "ARRIVED", "OPEN", false},
      {0, 13, 3, 0, 8, 0, 3, "CONFIRMED", "", true},
      {0, 15, 0, 1, 10, 0, 0, "CONFIRMED", "", false},
      {1, 9, 1, 0, 1, 0, 0, "CONFIRMED", "OPEN", false},
      {1, 11, 3, 2, 11, 0, 8, "CONFIRMED", "", false},
      {1, 14, 0, 1, 6, 0, 6, "CONFIRMED", "", false},
      {2, 10, 0, 0, 2, 0, 5, "CONFIRMED", "", false},
      {2, 12, 2, -1, 0, 0, 2, "CONFIRMED", "", true},
      {3, 9, 1, 2, 9, 0, 4, "CONFIRMED", "", false},
      {4, 13, 3, 0, 5, 0, 3, "CONFIRMED", "", false},
      {5, 10, 0, 1, 12, 0, 1, "CONFIRMED", "", false},
      {7, 11, 1, 0, 4, 0, 0, "CONFIRMED", "", false},
      {8, 15, 2, 2, 7, 0, 2, "CONFIRMED", "", false},
      {10, 10, 0, 1, 13, 0, 6, "CONFIRMED", "", false},
  };
  return list;
}

// The booking indexes here point into bookings(). For example, 14 is the 9:00 booking tomorrow for
// customer 1's only car with job 0, which matches that lead's oil change subject.
const std::vector<LeadSeed>& leads() {
  static const std::vector<LeadSeed> list = {
      {"Григорий", "+79165550101", "Стук в передней подвеске на неровностях", "Kia Sportage 2017", "PHONE", "NEW", 3, -2,
       -1, -1, "", ""},
      {"Ирина Кравец", "+79035550202", "Нужна замена масла и фильтров перед поездкой", "Toyota RAV4", "WEBSITE", "NEW", 20,
       0, -1, -1, "", ""},
      {"Олег", "+79265550303", "Горит Check Engine, машина дёргается", "Ford Focus 3", "MESSENGER", "NEW", 1, 5, -1, 1, "",
       ""},
      {"Светлана Орлова", "+79855550404", "Скрип тормозов, хочет стоимость замены колодок", "Hyundai Creta", "PHONE",
       "CONTACTED", 30, -4, -1, 1, "Перезвонить с расчётом по колодкам.", ""},
      {"Анатолий Зайцев", "+79155550505", "Сезонный шиномонтаж для двух машин", "Lada Granta", "WALKIN", "CONTACTED", 50,
       20, -1, 0, "", ""},
      {"Вероника", "+79645550606", "Замена ремня ГРМ и помпы", "Volkswagen Tiguan", "WEBSITE", "QUOTED", 72, 26, -1, 1,
       "Отправили расчёт: 21 400 ₽ с запчастями.", ""},
      {"Кузнецова Мария Олеговна", "+79031112233", "Плановая замена масла", "Hyundai Solaris", "PHONE", "BOOKED", 48, 0, 14,
       1, "", ""},
      {"Попов Дмитрий Сергеевич", "+79262223344", "Замена аккумулятора на Camry", "Toyota Camry", "PHONE", "BOOKED", 60, 0,
       17, 1, "", ""},
      {"Попов Дмитрий Сергеевич", "+79262223344", "Колодки на Largus", "Lada Largus", "MANUAL", "IN_PROGRESS", 96, 0, 9, 0,
       "", ""},
      {"Смирнов Алексей Викторович", "+79161234501", "Замена масла", "Kia Rio", "PHONE", "WON", 240, 0, 0, 1, "", ""},
      {"Васильева Елена Андреевна", "+79853334455", "Шиномонтаж", "Volkswagen Polo", "WEBSITE", "WON", 200, 0, 2, 1, "",
       ""},
      {"Роман", "+79095550707", "Покраска заднего бампера", "Mazda 6", "OTHER", "LOST", 120, 0, -1, -1, "",
       "Кузовные работы не выполняем"},
  };
  return list;
}

// Generated ids, kept in the same order as the seed tables. vehicles[c][v] is the id of
// customers()[c].vehicles[v]. staff must be filled before insert_leads. owner_user is the user
// recorded on order status changes and payments.
struct Ids {
  std::string station;
  std::string branch;
  std::vector<std::string> bays;
  std::vector<std::string> masters;
  std::vector<std::string> customers;
  std::vector<std::vector<std::string>> vehicles;
  std::vector<std::string> bookings;
  std::vector<std::string> staff;
  std::string owner_user;
};

// Creates a user with a freshly generated password and returns the credential, including that
// plain password, so it can be printed later. The staff role starts empty.
kcrm::Result<Credential> make_user(store::Connection& db, const char* phone, const char* name, const char* role,
                                   Ids& ids) {
  Credential credential{phone, core::new_password(), name, ""};
  auto id = store::create_user(db, {credential.phone, credential.name, role, credential.password});
  if (!id) return kcrm::fail(id.error());
  // Only the owner is created with role SERVICE, so owner_user is set here. It must exist before
  // any work order is inserted.
  if (std::string_view(role) == "SERVICE") ids.owner_user = *id;
  return credential;
}

// Inserts the four bays (kind POST) and then the three masters (kind MASTER) as resources.
// Ids.bays and Ids.masters follow the array order, which is what BookingSeed.bay and master index.
void insert_resources(store::Connection& db, Ids& ids, std::int64_t now) {
  const std::array<const char*, 4> bays = {"Пост 1 — подъёмник", "Пост 2 — подъёмник", "Пост 3 — шиномонтаж",
                                           "Пост 4 — диагностика"};
  const std::array<const char*, 3> masters = {"Иван Петров", "Сергей Кузнецов", "Алексей Морозов"};
  // A single counter across both loops, so the bays get sort orders 0 to 3 and the masters get 4
  // to 6.
  int order = 0;
  auto insert = [&](const char* name, const char* kind) {
    std::string id = core::new_uuid();
    db.prepare(
          "INSERT INTO resources (id, station_id, branch_id, name, kind, sort_order, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, id).bind(2, ids.station).bind(3, ids.branch).bind(4, name).bind(5, kind).bind(6, order++).bind(7, now)
        .run();
    return id;
  };
  for (const char* name : bays) ids.bays.push_back(insert(name, "POST"));
  for (const char* name : masters) ids.masters.push_back(insert(name, "MASTER"));
}

void insert_customers(store::Connection& db, Ids& ids, std::int64_t now) {
  int index = 0;
  for (const CustomerSeed& customer : customers()) {
    std::string id = core::new_uuid();
    // Spreads sign-up dates: customer index 0 was created 400 days ago and index 13 was created
    // 400 - 299 = 101 days ago. Vehicles share their owner's date.
    std::int64_t created = now - (400 - index * 23) * core::kDayMs;
    db.prepare("INSERT INTO customers (id, station_id, name, phone, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, id).bind(2, ids.station).bind(3, customer.name).bind(4, customer.phone).bind(5, customer.notes)
        .bind(6, created).run();
    ids.customers.push_back(id);
    std::vector<std::string> vehicles;
    for (const VehicleSeed& vehicle : customer.vehicles) {
      std::string vehicle_id = core::new_uuid();
      db.prepare(
            "INSERT INTO vehicles (id, station_id, customer_id, label, plate, vin, year, mileage_km, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
          .bind(1, vehicle_id).bind(2, ids.station).bind(3, id).bind(4, vehicle.label).bind(5, vehicle.plate)
          .bind(6, vehicle.vin).bind(7, vehicle.year).bind(8, vehicle.mileage_km).bind(9, created).run();
      vehicles.push_back(vehicle_id);
    }
    // Pushed even when a customer has no vehicles, so Ids.vehicles stays aligned with customers().
    ids.vehicles.push_back(std::move(vehicles));
    ++index;
  }
}

std::string car_label(const VehicleSeed& vehicle) { return std::string(vehicle.label) + ", " + vehicle.plate; }

// Inserts the work order for one appointment with booking.order_status as its status. The work
// lines are copied from the job, and the call adds a made-up status history and payments that fit
// that status.
void insert_order(store::Connection& db, const Ids& ids, const std::string& appointment_id, const BookingSeed& booking,
                  std::int64_t starts_at, std::int64_t number) {
  const WorkSeed& work = works()[static_cast<std::size_t>(booking.work)];
  const VehicleSeed& vehicle =
      customers()[static_cast<std::size_t>(booking.customer)].vehicles[static_cast<std::size_t>(booking.vehicle)];
  std::string status = booking.order_status;
  std::string id = core::new_uuid();
  // The order is created 10 minutes before the visit starts and last updated when the job's
  // duration ends. closed_at is filled only for CLOSED or CANCELLED.
  std::int64_t created = starts_at - 10 * 60 * 1000;
  std::int64_t updated = starts_at + work.duration_min * 60 * 1000;
  bool final_state = status == "CLOSED" || status == "CANCELLED";
  db.prepare(
        "INSERT INTO work_orders (id, station_id, number, appointment_id, status, mileage_km, complaint, created_at, "
        "updated_at, closed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
      .bind(1, id).bind(2, ids.station).bind(3, number).bind(4, appointment_id).bind(5, status)
      .bind(6, vehicle.mileage_km).bind(7, work.label).bind(8, created).bind(9, updated)
      .bind(10, final_state ? std::optional<std::int64_t>(updated) : std::nullopt).run();

  std::int64_t total = 0;
  int order = 0;
  for (const LineSeed& line : work.lines) {
    db.prepare(
          "INSERT INTO work_order_lines (id, station_id, order_id, kind, title, quantity, price_rub, cost_rub, "
          "sort_order, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
        .bind(1, core::new_uuid()).bind(2, ids.station).bind(3, id).bind(4, line.kind).bind(5, line.title)
        .bind(6, line.quantity).bind(7, line.price_rub).bind(8, line.cost_rub).bind(9, order++).bind(10, created).run();
    // Fractions of a rouble are dropped. Tire service gives 3200 + 4 × 300 = 4400.
    total += static_cast<std::int64_t>(line.quantity * static_cast<double>(line.price_rub));
  }

  // Lists the statuses the order passed through to reach its status. READY gives OPEN,
  // IN_PROGRESS, READY, while CANCELLED gives OPEN, CANCELLED. Any other status stays at OPEN
  // alone.
  std::vector<std::string> path = {"OPEN"};
  if (status == "IN_PROGRESS" || status == "READY" || status == "CLOSED") path.push_back("IN_PROGRESS");
  if (status == "READY" || status == "CLOSED") path.push_back("READY");
  if (status == "CLOSED") path.push_back("CLOSED");
  if (status == "CANCELLED") path.push_back("CANCELLED");
  // The first history row has a NULL from_status, and each later row starts where the previous one
  // ended.
  std::optional<std::string> from;
  std::int64_t at = created;
  for (const std::string& to : path) {
    db.prepare(
          "INSERT INTO work_order_status_history (id, station_id, order_id, from_status, to_status, user_id, "
          "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, core::new_uuid()).bind(2, ids.station).bind(3, id).bind(4, from).bind(5, to).bind(6, ids.owner_user)
        .bind(7, at).run();
    from = to;
    // Status steps are spaced 25 minutes apart from the creation time, so READY rows fall at +0,
    // +25 and +50 minutes.
    at += 25 * 60 * 1000;
  }

  // Every payment is dated at the order's update time and credited to the owner.
  auto pay = [&](const char* kind, const char* method, std::int64_t amount) {
    db.prepare(
          "INSERT INTO work_order_payments (id, station_id, order_id, kind, method, amount_rub, created_by, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind(1, core::new_uuid()).bind(2, ids.station).bind(3, id).bind(4, kind).bind(5, method).bind(6, amount)
        .bind(7, ids.owner_user).bind(8, updated).run();
  };
  // A closed order is paid in full by card. A READY order has a cash advance of half the total,
  // 2200 out of 4400. Other statuses have no payments.
  if (status == "CLOSED") pay("PAYMENT", "CARD", total);
  if (status == "READY") pay("ADVANCE", "CASH", total / 2);
}

// Inserts one appointment and, if order_status is not empty, its work order. number is the next
// order number and goes up only when an order is inserted.
std::string insert_booking(store::Connection& db, const Ids& ids, const BookingSeed& booking, std::int64_t today,
                           std::int64_t& number) {
  const WorkSeed& work = works()[static_cast<std::size_t>(booking.work)];
  const CustomerSeed& customer = customers()[static_cast<std::size_t>(booking.customer)];
  const VehicleSeed& vehicle = customer.vehicles[static_cast<std::size_t>(booking.vehicle)];
  // today is a Moscow day start, so day -1 with hour 9 is 9:00 yesterday. The LL suffix keeps the
  // multiplication in 64 bits.
  std::int64_t starts = today + booking.day * core::kDayMs + booking.hour * 3600LL * 1000;
  std::int64_t ends = starts + work.duration_min * 60LL * 1000;
  std::int64_t price = 0;
  // The appointment price uses the same sum as the order total in insert_order.
  for (const LineSeed& line : work.lines) price += static_cast<std::int64_t>(line.quantity * static_cast<double>(line.price_rub));
  std::string id = core::new_uuid();
  std::optional<std::string> master;
  // Master -1 leaves master_id NULL.
  if (booking.master >= 0) master = ids.masters[static_cast<std::size_t>(booking.master)];
  std::optional<std::string> request;
  if (booking.marketplace) request = core::new_uuid();
  // created_at and updated_at both bind ?19, which is three days before the start.
  db.prepare(
        "INSERT INTO appointments (id, station_id, branch_id, resource_id, master_id, customer_id, vehicle_id, "
        "starts_at, ends_at, status, client_name, phone, car_label, work_label, notes, request_id, origin, price_rub, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
        "?18, ?19, ?19)")
      .bind(1, id).bind(2, ids.station).bind(3, ids.branch).bind(4, ids.bays[static_cast<std::size_t>(booking.bay)])
      .bind(5, master).bind(6, ids.customers[static_cast<std::size_t>(booking.customer)])
      .bind(7, ids.vehicles[static_cast<std::size_t>(booking.customer)][static_cast<std::size_t>(booking.vehicle)])
      .bind(8, starts).bind(9, ends).bind(10, booking.status).bind(11, customer.name).bind(12, customer.phone)
      .bind(13, car_label(vehicle)).bind(14, work.label)
      .bind(15, booking.marketplace ? "Запись через КАЛДЕРОВИН, оплата на месте." : "")
      .bind(16, request).bind(17, booking.marketplace ? "MARKETPLACE" : "CRM").bind(18, price)
      .bind(19, starts - 3 * core::kDayMs).run();
  // An empty order_status means a visit with no work order, and no order number is used up.
  if (booking.order_status[0] != '\0') insert_order(db, ids, id, booking, starts, number++);
  return id;
}

// Past, finished visits from a month back (before every other demo visit): two per bay a day (9:00 and 14:00, no work is longer
// than four hours), oldest first so that numbers grow with time; one in fifteen was cancelled.
void insert_history(store::Connection& db, const Ids& ids, std::int64_t today, int count, std::int64_t& number) {
  constexpr int kFirstDay = -30;
  const int bays = static_cast<int>(ids.bays.size());
  const int per_day = 2 * bays;
  const int work_count = static_cast<int>(works().size());
  const int customer_count = static_cast<int>(customers().size());
  const int master_count = static_cast<int>(ids.masters.size());
  // A count of zero inserts nothing. These visits are not added to Ids.bookings.
  for (int k = 0; k < count; ++k) {
    int slot = k % per_day;
    int customer = (k * 5 + 3) % customer_count;
    int vehicles = static_cast<int>(customers()[static_cast<std::size_t>(customer)].vehicles.size());
    // Visits 7, 22, 37 and so on are cancelled.
    bool cancelled = k % 15 == 7;
    // With four bays, per_day is 8. The last visit falls on day -30 and earlier ones step back one
    // day per eight visits. Visit k = 9 has slot 1, so 9:00 at bay 1, customer 48 % 14 = 6, and
    // work 64 % 9 = 1.
    BookingSeed booking{kFirstDay - (count - 1 - k) / per_day,
                        slot < bays ? 9 : 14,
                        slot % bays,
                        k % master_count,
                        customer,
                        (k / customer_count) % vehicles,
                        (k * 7 + slot) % work_count,
                        cancelled ? "CANCELLED" : "DONE",
                        cancelled ? "CANCELLED" : "CLOSED",
                        false};
    insert_booking(db, ids, booking, today, number);
  }
}

// Numbers start at 1041. History visits are inserted first, so they take the lowest numbers, then
// the fixed bookings. The station's next_order_number is set to the first unused number. With no
// history, the eleven fixed bookings that have an order status take 1041 to 1051, leaving 1052.
void insert_bookings(store::Connection& db, Ids& ids, std::int64_t now, int history_orders) {
  std::int64_t today = core::moscow_day_start(now);
  std::int64_t number = 1041;
  insert_history(db, ids, today, history_orders, number);
  for (const BookingSeed& booking : bookings()) ids.bookings.push_back(insert_booking(db, ids, booking, today, number));
  db.prepare("UPDATE stations SET next_order_number = ?2 WHERE id = ?1").bind(1, ids.station).bind(2, number).run();
}

// Inserts each lead. A linked booking supplies the appointment and that booking's customer and
// vehicle ids, which needs Ids.bookings and Ids.staff filled first. created_at and updated_at are
// the same.
void insert_leads(store::Connection& db, const Ids& ids, std::int64_t now) {
  for (const LeadSeed& lead : leads()) {
    std::string id = core::new_uuid();
    std::int64_t created = now - lead.created_hours_ago * 3600LL * 1000;
    std::optional<std::int64_t> next_contact;
    // A zero offset means no next contact time, stored as NULL.
    if (lead.next_contact_hours != 0) next_contact = now + lead.next_contact_hours * 3600LL * 1000;
    std::optional<std::string> appointment;
    std::optional<std::string> customer;
    std::optional<std::string> vehicle;
    if (lead.booking >= 0) {
      const BookingSeed& booking = bookings()[static_cast<std::size_t>(lead.booking)];
      appointment = ids.bookings[static_cast<std::size_t>(lead.booking)];
      customer = ids.customers[static_cast<std::size_t>(booking.customer)];
      vehicle = ids.vehicles[static_cast<std::size_t>(booking.customer)][static_cast<std::size_t>(booking.vehicle)];
    }
    std::optional<std::string> assignee;
    if (lead.assignee >= 0) assignee = ids.staff[static_cast<std::size_t>(lead.assignee)];
    db.prepare(
          "INSERT INTO leads (id, station_id, branch_id, name, phone, subject, car_label, source, stage, assignee_id, "
          "next_contact_at, appointment_id, customer_id, vehicle_id, notes, lost_reason, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?17)")
        .bind(1, id).bind(2, ids.station).bind(3, ids.branch).bind(4, lead.name).bind(5, lead.phone)
        .bind(6, lead.subject).bind(7, lead.car_label).bind(8, lead.source).bind(9, lead.stage).bind(10, assignee)
        .bind(11, next_contact).bind(12, appointment).bind(13, customer).bind(14, vehicle)
        .bind(15, lead.notes[0] != '\0' ? std::optional<std::string>(lead.notes) : std::nullopt)
        .bind(16, lead.lost_reason[0] != '\0' ? std::optional<std::string>(lead.lost_reason) : std::nullopt)
        .bind(17, created).run();
    // Every lead past NEW gets one answered outbound call lasting 95 seconds, made 40 minutes
    // after the lead was created.
    if (std::string_view(lead.stage) != "NEW") {
      db.prepare(
            "INSERT INTO lead_calls (id, station_id, lead_id, direction, outcome, notes, duration_seconds, occurred_at) "
            "VALUES (?1, ?2, ?3, 'OUTBOUND', 'ANSWERED', ?4, ?5, ?6)")
          .bind(1, core::new_uuid()).bind(2, ids.station).bind(3, id).bind(4, "Уточнили задачу и удобное время.")
          .bind(5, 95).bind(6, created + 40 * 60 * 1000).run();
    }
  }
}

}  // namespace

// Creates the whole demo and returns the logins. size sets the history order count and the number
// of extra customers, stock items and calls. uploads_dir is passed only to the acts seeder.
kcrm::Result<DemoCredentials> seed_demo(store::Connection& db, std::int64_t now, const DemoSize& size,
                                        const std::optional<std::filesystem::path>& uploads_dir) {
  {
    auto query = db.prepare("SELECT COUNT(*) FROM stations");
    query.step();
    bool any = query.integer(0) > 0;
    query.run();
    // Fails straight away if any station exists, so demo rows never mix with real data.
    if (any) return kcrm::fail("the database has stations already; the demo station goes only into a new database");
  }
  Ids ids;
  DemoCredentials out;
  auto owner = make_user(db, "+79991000001", "Андрей Соколов", "SERVICE", ids);
  if (!owner) return kcrm::fail(owner.error());
  out.owner = *owner;
  // The station is created already APPROVED and owned by the owner's phone, so the owner user must
  // exist first.
  auto station = store::create_station(db, out.owner.phone, "Автосервис «Мотор-Сити»", "APPROVED");
  if (!station) return kcrm::fail(station.error());
  ids.station = out.station_id = *station;

  store::Transaction tx(db, store::TxMode::Immediate);
  // The station is backdated 420 days, so it is older than the oldest customer at 400 days. Bays
  // and masters get this same date.
  std::int64_t created = now - 420 * core::kDayMs;
  db.prepare("UPDATE stations SET city = 'Москва', address = 'Варшавское шоссе, 118к1', created_at = ?2 WHERE id = ?1")
      .bind(1, ids.station).bind(2, created).run();
  {
    // Reads the station's branch. Only the first row returned is used.
    auto query = db.prepare("SELECT id FROM branches WHERE station_id = ?1");
    query.bind(1, ids.station);
    query.step();
    ids.branch = query.text(0);
    query.run();
  }
  db.prepare("UPDATE branches SET name = 'Мотор-Сити на Варшавском', address = 'Москва, Варшавское шоссе, 118к1' WHERE id = ?1")
      .bind(1, ids.branch).run();
  // Enables online booking from minute 540 (9:00) to minute 1200 (20:00), in 30-minute steps with
  // 60-minute visits, up to 21 days ahead.
  db.prepare("UPDATE schedule_settings SET enabled = 1, week_days = '1,2,3,4,5,6', opens_minute = 540, "
             "closes_minute = 1200, step_minutes = 30, duration_min = 60, horizon_days = 21 WHERE station_id = ?1")
      .bind(1, ids.station).run();
  insert_resources(db, ids, created);
  // Stores each job's length as the station default for its subcategory.
  for (const WorkSeed& work : works()) {
    db.prepare("INSERT INTO work_durations (station_id, subcategory_id, duration_min) VALUES (?1, ?2, ?3)")
        .bind(1, ids.station).bind(2, work.subcategory).bind(3, work.duration_min).run();
  }
  tx.commit();

  // The mechanic and dispatcher start as CLIENT users and become staff through invite_employee.
  // The mechanic is linked to the first master resource.
  auto mechanic = make_user(db, "+79991000002", "Иван Петров", "CLIENT", ids);
  if (!mechanic) return kcrm::fail(mechanic.error());
  auto dispatcher = make_user(db, "+79991000003", "Ольга Смирнова", "CLIENT", ids);
  if (!dispatcher) return kcrm::fail(dispatcher.error());
  auto mechanic_staff = store::invite_employee(db, ids.station, mechanic->phone, "MECHANIC", ids.masters[0]);
  if (!mechanic_staff) return kcrm::fail(mechanic_staff.error());
  auto dispatcher_staff = store::invite_employee(db, ids.station, dispatcher->phone, "DISPATCHER", std::nullopt);
  if (!dispatcher_staff) return kcrm::fail(dispatcher_staff.error());
  // This order is what LeadSeed.assignee relies on: 0 is the mechanic and 1 is the dispatcher.
  ids.staff = {*mechanic_staff, *dispatcher_staff};
  // staff_role is set only on the returned credentials, to label them in the output.
  mechanic->staff_role = "MECHANIC";
  dispatcher->staff_role = "DISPATCHER";
  out.employees = {*mechanic, *dispatcher};

  auto admin = make_user(db, "+79991000009", "Администратор КАЛДЕРОВИН", "ADMIN", ids);
  if (!admin) return kcrm::fail(admin.error());
  out.admin = *admin;
  // This user is never invited to the station and is also handed to the support seeder.
  auto stranger = make_user(db, "+79991000005", "Пётр Васильев", "CLIENT", ids);
  if (!stranger) return kcrm::fail(stranger.error());
  out.stranger = *stranger;
  auto client = make_user(db, "+79991000006", "Сергей Лебедев", "CLIENT", ids);
  if (!client) return kcrm::fail(client.error());
  out.client = *client;
  std::string client_user_id;
  {
    // make_user returns only the credential, so the client's user id is looked up by phone for the
    // acts seeder.
    auto query = db.prepare("SELECT id FROM users WHERE phone = ?1");
    query.bind(1, out.client.phone);
    query.step();
    client_user_id = query.text(0);
    query.run();
  }

  // Everything else goes in one transaction. The first three calls depend on each other's ids
  // through Ids and must keep this order. The later seeders receive only the station, branch,
  // owner or phone values they need.
  store::Transaction data(db, store::TxMode::Immediate);
  insert_customers(db, ids, now);
  insert_bookings(db, ids, now, size.history_orders);
  insert_leads(db, ids, now);
  seed_calendar_demo(db, ids.station, now);
  seed_demo_customers(db, ids.station, now);
  seed_demo_money(db, ids.station, ids.owner_user, now);
  seed_more_customers(db, ids.station, size.more_customers, now);
  seed_notifications(db, ids.station, out.owner.phone, now);
  seed_demo_orders(db, ids.station, now);
  seed_demo_stock(db, ids.station, ids.branch, now);
  seed_stock_volume(db, ids.station, ids.branch, now, size.stock_items);
  seed_demo_procurement(db, ids.station, ids.owner_user, now);
  seed_staff_demo(db, ids.station, now);
  seed_vehicle_plan_demo(db, ids.station, now);
  seed_demo_catalogue(db, ids.station, now);
  seed_demo_registers(db, ids.station, now);
  seed_demo_acts(db, ids.station, client_user_id, now, uploads_dir);
  seed_demo_payroll_branches(db, ids.station, ids.owner_user, now);
  seed_telephony_calls(db, ids.station, now);
  seed_telephony_volume(db, ids.station, now, size.more_calls);
  seed_partner_demo(db, ids.station, now);
  seed_support_demo(db, out.stranger.phone, now);
  seed_admin_demo(db, ids.station, now);
  data.commit();
  return out;
}

// Builds an object with owner, employees, admin, stranger and client. Each person has phone,
// password and name, and employees also carry staffRole.
json credentials_json(const DemoCredentials& credentials) {
  auto person = [](const Credential& c) { return json{{"phone", c.phone}, {"password", c.password}, {"name", c.name}}; };
  json employees = json::array();
  for (const Credential& c : credentials.employees) {
    json e = person(c);
    e["staffRole"] = c.staff_role;
    employees.push_back(e);
  }
  return {{"owner", person(credentials.owner)},
          {"employees", employees},
          {"admin", person(credentials.admin)},
          {"stranger", person(credentials.stranger)},
          {"client", person(credentials.client)}};
}

// Plain-text version of the same logins, one line per account, with labels padded to line up.
std::string credentials_text(const DemoCredentials& credentials) {
  std::string out = "Demo station «Мотор-Сити» (sign in with phone and password):\n";
  auto line = [&](std::string_view who, const Credential& c) {
    out += "  " + std::string(who) + ": " + c.phone + "  " + c.password + "  (" + c.name + ")\n";
  };
  line("owner     ", credentials.owner);
  // Any staff role other than MECHANIC is labelled dispatcher.
  for (const Credential& c : credentials.employees) line(c.staff_role == "MECHANIC" ? "mechanic  " : "dispatcher", c);
  line("admin     ", credentials.admin);
  line("not invited", credentials.stranger);
  line("client    ", credentials.client);
  return out;
}

}  // namespace crmapi::seed
