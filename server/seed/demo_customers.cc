/*
 * Fills in the demo station's existing vehicles with specifications and warranty end dates,
 * matching each by plate. It links two vehicles to marketplace accounts with their claim events,
 * and writes two finished appointments on the first service bay. These appointments carry only a
 * name, phone and car label, with no customer record. Each step finds its rows by plate or
 * resource kind and silently skips any it cannot find. seed_more_customers separately generates
 * many customers and vehicles, with phones and plates that stay distinct by index.
 */
#include "seed/demo_customers.h"

#include <optional>
#include <vector>

#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::seed {

namespace {

// Specification values for an already seeded vehicle, found by plate.
struct VehicleProfileSeed {
  const char* plate;
  const char* generation;
  const char* engine;
  const char* fuel;
  const char* transmission;
  const char* color;
  int warranty_days;  // relative to now; 0: no warranty date
};

// The list is built once on first call and shared after that.
const std::vector<VehicleProfileSeed>& vehicle_profiles() {
  static const std::vector<VehicleProfileSeed> list = {
      {"А123ВС777", "IV (FB)", "1.6 MPI, 123 л.с.", "Бензин", "АКПП", "Белый", -400},
      {"В456ОР799", "II рестайлинг", "1.6 MPI, 123 л.с.", "Бензин", "МКПП", "Серый", 120},
      {"Е789КМ177", "XV70", "2.5 Dynamic Force, 200 л.с.", "Бензин", "АКПП", "Чёрный", -30},
      {"Н321ТХ750", "I", "1.6 K4M, 102 л.с.", "Бензин", "МКПП", "Белый", 0},
      {"К654МН197", "VI (лифтбек)", "1.6 MPI, 110 л.с.", "Бензин", "АКПП", "Синий", 400},
      {"Р222СТ199", "F15", "3.0d, 249 л.с.", "Дизель", "АКПП", "Чёрный", 0},
      {"Т444УХ750", "I", "1.6, 106 л.с.", "Бензин", "МКПП", "Серебристый", 700},
      {"А777ВЕ197", "I рестайлинг", "1.6 TGDI, 150 л.с.", "Бензин", "Робот", "Красный", 900},
  };
  return list;
}

// Returns (vehicle id, customer id) for a plate on the station, or nullopt if no vehicle has it.
std::optional<std::pair<std::string, std::string>> vehicle_by_plate(store::Connection& db, const std::string& station,
                                                                    const char* plate) {
  auto row = db.prepare("SELECT id, customer_id FROM vehicles WHERE station_id = ?1 AND plate = ?2");
  row.bind(1, station).bind(2, plate);
  if (!row.step()) return std::nullopt;
  std::pair<std::string, std::string> ids{row.text(0), row.text(1)};
  row.run();
  return ids;
}

// Gives the plate's vehicle a new marketplace car row and points the vehicle at it. The owner gets
// a new marketplace user id, and a claim event is recorded, plus an open unlink request if asked
// for.
void link_to_marketplace(store::Connection& db, const std::string& station, const char* plate, int year,
                         const char* generation, const char* vin, double volume_l, int power_hp,
                         std::int64_t claimed_at, bool unlink_requested) {
  auto ids = vehicle_by_plate(db, station, plate);
  // An unknown plate leaves everything untouched.
  if (!ids) return;
  // Fuel and transmission are fixed literals in the insert. Only year, generation, VIN, volume and
  // power vary.
  std::string car = core::new_uuid();
  db.prepare(
        "INSERT INTO marketplace_cars (id, year, generation, vin, fuel, transmission, engine_volume_l, power_hp) "
        "VALUES (?1, ?2, ?3, ?4, 'Бензин', 'Вариатор', ?5, ?6)")
      .bind(1, car).bind(2, year).bind(3, generation).bind(4, vin).bind(5, volume_l).bind(6, power_hp).run();
  // image_path and year are cleared on the vehicle while it points at the marketplace car.
  db.prepare("UPDATE vehicles SET marketplace_car_id = ?2, image_path = NULL, year = NULL WHERE id = ?1")
      .bind(1, ids->first).bind(2, car).run();
  // Each call sets a fresh random marketplace user id, replacing any earlier one on that customer.
  db.prepare("UPDATE customers SET marketplace_user_id = ?2 WHERE id = ?1")
      .bind(1, ids->second).bind(2, core::new_uuid()).run();
  // Every event row carries both the customer and the vehicle of the looked-up plate.
  auto event = [&](const char* action, const char* actor, std::int64_t at) {
    db.prepare(
          "INSERT INTO vehicle_link_events (id, station_id, customer_id, vehicle_id, action, actor_role, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, core::new_uuid()).bind(2, station).bind(3, ids->second).bind(4, ids->first).bind(5, action)
        .bind(6, actor).bind(7, at).run();
  };
  event("LINK_CLAIMED", "CLIENT", claimed_at);
  if (!unlink_requested) return;
  // The unlink request follows the claim by 20 days: a claim 45 days ago gives a request 25 days
  // ago.
  std::int64_t requested = claimed_at + 20 * core::kDayMs;
  db.prepare(
        "INSERT INTO vehicle_unlink_requests (id, station_id, vehicle_id, status, created_at) "
        "VALUES (?1, ?2, ?3, 'OPEN', ?4)")
      .bind(1, core::new_uuid()).bind(2, station).bind(3, ids->first).bind(4, requested).run();
  // The request row and its event share one timestamp.
  event("UNLINK_REQUESTED", "SERVICE", requested);
}

}  // namespace

// Order matters only in that the vehicles, plates and resources read here must already exist.
// Missing ones are skipped, not created.
void seed_demo_customers(store::Connection& db, const std::string& station, std::int64_t now) {
  for (const VehicleProfileSeed& profile : vehicle_profiles()) {
    std::optional<std::int64_t> warranty;
    // Sets the warranty to the last millisecond of the Moscow day `warranty_days` from now, so a
    // negative value like -400 is already expired. 0 stores NULL.
    if (profile.warranty_days != 0) warranty = core::moscow_day_start(now + profile.warranty_days * core::kDayMs) + core::kDayMs - 1;
    // A plate not on the station matches no row, and that profile is silently dropped.
    db.prepare(
          "UPDATE vehicles SET generation = ?3, engine = ?4, fuel = ?5, transmission = ?6, color = ?7, "
          "warranty_until = ?8 WHERE station_id = ?1 AND plate = ?2")
        .bind(1, station).bind(2, profile.plate).bind(3, profile.generation).bind(4, profile.engine).bind(5, profile.fuel)
        .bind(6, profile.transmission).bind(7, profile.color).bind(8, warranty).run();
  }
  link_to_marketplace(db, station, "Х666АВ799", 2023, "I", "XZGFF06A5PA234561", 1.5, 143, now - 60 * core::kDayMs,
                      false);
  // This plate is also in the profile list, so it gets specifications first and then loses its
  // year to the marketplace link.
  link_to_marketplace(db, station, "А777ВЕ197", 2022, "I рестайлинг", "LVVDB21B8ND345672", 1.6, 150,
                      now - 45 * core::kDayMs, true);

  // The first POST resource by sort_order hosts the walk-ins. Without one they are skipped, but
  // everything above has already been written.
  std::optional<std::string> bay;
  {
    auto row = db.prepare("SELECT id FROM resources WHERE station_id = ?1 AND kind = 'POST' ORDER BY sort_order LIMIT 1");
    row.bind(1, station);
    if (row.step()) bay = row.text(0);
  }
  if (!bay) return;
  struct Walkin {
    int days_ago;
    int hour;
    const char* client;
    const char* phone;
    const char* car;
    const char* work;
  };
  const Walkin walkins[] = {
      {24, 10, "Григорьев Илья", "+79165550101", "Ford Focus, О505ОО777", "Замена масла и фильтра"},
      {17, 15, "Ирина (по звонку)", "", "", "Шиномонтаж"},
  };
  // Walk-in times count from the start of today in Moscow time.
  std::int64_t today = core::moscow_day_start(now);
  for (const Walkin& walkin : walkins) {
    // For example, 24 days ago at hour 10 gives today's midnight minus 24 days plus 36,000,000 ms.
    std::int64_t starts = today - walkin.days_ago * core::kDayMs + walkin.hour * 3600LL * 1000;
    // Each walk-in lasts one hour and is already DONE. created_at and updated_at both reuse the
    // start time (?4), and no customer id is set.
    db.prepare(
          "INSERT INTO appointments (id, station_id, resource_id, starts_at, ends_at, status, client_name, phone, "
          "car_label, work_label, origin, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, 'DONE', ?6, ?7, ?8, ?9, 'CRM', ?4, ?4)")
        .bind(1, core::new_uuid()).bind(2, station).bind(3, *bay).bind(4, starts).bind(5, starts + std::int64_t{3600 * 1000})
        .bind(6, walkin.client).bind(7, walkin.phone).bind(8, walkin.car).bind(9, walkin.work).run();
  }
}

// Generates `count` customers, each with one or two vehicles.
void seed_more_customers(store::Connection& db, const std::string& station_id, int count, std::int64_t now_ms) {
  static const char* const surnames[] = {"Иванов", "Смирнов", "Кузнецов", "Попов", "Васильев", "Петров", "Соколов",
                                         "Михайлов", "Новиков", "Фёдоров", "Морозов", "Волков", "Алексеев", "Лебедев"};
  static const char* const names[] = {"Андрей", "Борис", "Виктор", "Глеб", "Денис", "Егор", "Илья", "Кирилл",
                                      "Максим", "Никита", "Олег", "Павел", "Роман", "Степан"};
  static const char* const models[] = {"Kia Rio", "Hyundai Solaris", "Lada Vesta", "Toyota Camry", "Skoda Octavia",
                                       "Renault Logan", "Volkswagen Polo", "Nissan Qashqai", "BMW X5", "Haval Jolion"};
  static const char* const letters[] = {"А", "В", "Е", "К", "М", "Н", "О", "Р", "С", "Т", "У", "Х"};
  // Names cycle through 14 surnames, then advance the first name every 14 customers, so pairs
  // repeat after 196. The №(i+1) suffix keeps each name distinct.
  for (int i = 0; i < count; ++i) {
    std::string id = core::new_uuid();
    std::string name = std::string(surnames[i % 14]) + " " + names[(i / 14) % 14] + " №" + std::to_string(i + 1);
    // Seven digits after the prefix for i up to 8,999,999, so each phone is distinct.
    std::string phone = "+7955" + std::to_string(1000000 + i);
    // Creation dates spread over 900 days back and then wrap around.
    std::int64_t created = now_ms - (i % 900) * core::kDayMs;
    db.prepare("INSERT INTO customers (id, station_id, name, phone, notes, created_at) VALUES (?1, ?2, ?3, ?4, '', ?5)")
        .bind(1, id).bind(2, station_id).bind(3, name).bind(4, phone).bind(5, created).run();
    // Even i gets one vehicle and odd i gets two.
    for (int v = 0; v < 1 + i % 2; ++v) {
      // n = 2i+v is distinct for every vehicle, and the plate below is built from n.
      int n = 2 * i + v;
      // The first letter (n%12), the three-digit number (100+(n/12)%900) and the region
      // (50+n/10800) together determine n. Plates therefore never repeat within one call. n=0
      // gives letters[0], 100, letters[0] twice and region 50.
      std::string plate = std::string(letters[n % 12]) + std::to_string(100 + (n / 12) % 900) + letters[(n / 7) % 12] +
                          letters[(n / 84) % 12] + std::to_string(50 + n / (12 * 900));
      db.prepare(
            "INSERT INTO vehicles (id, station_id, customer_id, label, plate, notes, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, '', ?6)")
          .bind(1, core::new_uuid()).bind(2, station_id).bind(3, id).bind(4, models[n % 10]).bind(5, plate)
          .bind(6, created).run();
    }
  }
}

}  // namespace crmapi::seed
