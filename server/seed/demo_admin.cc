/*
 * Seeds the administration side of the demo. It adds three more stations with owners, a main
 * branch, schedule settings and marketplace partner accounts, in pending and approved states. For
 * the demo station it adds a finished marketplace repair with its commission accrual and one
 * commission payment. It also fills the site's content pages, blog posts and homepage reviews.
 * seed_admin_demo runs these writers in turn, each with fixed content, timestamps offset from the
 * given now and a new uuid for every id; only the billing step uses the demo station's id.
 */
#include "seed/demo_admin.h"

#include <nlohmann/json.hpp>

#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::seed {

namespace {

using nlohmann::json;

constexpr std::int64_t kHourMs = 3'600'000;

// market_status also decides the station's CRM status. legal is stored as its JSON dump, and only
// a positive rate_bp writes a station_commission row.
struct DemoStation {
  const char* owner_phone;
  const char* owner_name;
  const char* name;
  const char* city;
  const char* address;
  double lat;
  double lng;
  const char* contract_status;
  const char* market_status;
  json legal;
  int rate_bp;  // 0: inherits the global rate
};

// All five weekdays share one from/to. Saturday is fixed at 10:00–16:00, switched on or off by the
// flag. Sunday is always off but keeps hours, so every day has the same shape.
json schedule(const char* from, const char* to, bool saturday) {
  json out = json::object();
  for (const char* day : {"mon", "tue", "wed", "thu", "fri"}) out[day] = {{"enabled", true}, {"from", from}, {"to", to}};
  out["sat"] = {{"enabled", saturday}, {"from", "10:00"}, {"to", "16:00"}};
  out["sun"] = {{"enabled", false}, {"from", "10:00"}, {"to", "16:00"}};
  return out;
}

// An owner without a password yet (an administrator sets one) and the station with its application.
std::string insert_station(store::Connection& db, const DemoStation& s, std::int64_t now) {
  // The owner is a SERVICE user created thirty days ago with an empty password hash.
  std::string user = core::new_uuid();
  db.prepare("INSERT INTO users (id, phone, name, role, password_hash, created_at) VALUES (?1, ?2, ?3, 'SERVICE', '', ?4)")
      .bind(1, user).bind(2, s.owner_phone).bind(3, s.owner_name).bind(4, now - 30 * core::kDayMs).run();
  std::string station = core::new_uuid();
  // Only a PENDING market status leaves the station PENDING in the CRM; any other status approves
  // it.
  bool open = std::string_view(s.market_status) != "PENDING";
  db.prepare(
        "INSERT INTO stations (id, name, owner_user_id, crm_status, city, address, phone, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .bind(1, station).bind(2, s.name).bind(3, user).bind(4, open ? "APPROVED" : "PENDING").bind(5, s.city)
      .bind(6, s.address).bind(7, s.owner_phone).bind(8, now - 30 * core::kDayMs)
      .run();
  db.prepare("INSERT INTO branches (id, station_id, name, is_main, created_at) VALUES (?1, ?2, 'Основной филиал', 1, ?3)")
      .bind(1, core::new_uuid()).bind(2, station).bind(3, now).run();
  // Only the station and the time are given, so every other schedule setting takes its column
  // default.
  db.prepare("INSERT INTO schedule_settings (station_id, updated_at) VALUES (?1, ?2)").bind(1, station).bind(2, now).run();
  // The partner account starts unverified, with fixed service, make and amenity lists and a
  // 09:00–19:00 schedule that includes Saturdays.
  db.prepare(
        "INSERT INTO partner_accounts (station_id, name, city, address, phone, lat, lng, service_ids, make_slugs, "
        "amenity_keys, work_schedule, status, contract_status, verified, legal, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, 0, ?14, ?15)")
      .bind(1, station).bind(2, s.name).bind(3, s.city).bind(4, s.address).bind(5, s.owner_phone).bind(6, s.lat)
      .bind(7, s.lng).bind(8, json::array({"svc-maintenance", "svc-brakes", "svc-suspension"}).dump())
      .bind(9, json::array({"lada", "kia", "renault"}).dump()).bind(10, json::array({"wifi", "parking"}).dump())
      .bind(11, schedule("09:00", "19:00", true).dump()).bind(12, s.market_status).bind(13, s.contract_status)
      .bind(14, s.legal.dump()).bind(15, now - 2 * kHourMs)
      .run();
  if (s.rate_bp > 0) {
    db.prepare("INSERT INTO station_commission (station_id, rate_bp, updated_at) VALUES (?1, ?2, ?3)")
        .bind(1, station).bind(2, s.rate_bp).bind(3, now).run();
  }
  return station;
}

void insert_stations(store::Connection& db, std::int64_t now) {
  // Two pending applications, one with entity type IP and one LLC, both at rate 0. The third
  // station is approved with its own rate of 750.
  const DemoStation stations[] = {
      {"+79991000021", "Руслан Ахмедов", "Автосервис «Крым-Мотор»", "Симферополь", "улица Киевская, 77", 44.9619,
       34.1155, "PENDING", "PENDING",
       {{"legalName", "Ахмедов Руслан Эдемович"}, {"entityType", "IP"}, {"inn", "910200112233"},
        {"ogrn", "315910200012345"}, {"legalAddress", "Симферополь, улица Киевская, 77"}, {"contactName", "Руслан Ахмедов"},
        {"contactPhone", "+79991000021"}, {"contactEmail", "krym-motor@example.ru"}, {"bankName", "РНКБ Банк (ПАО)"},
        {"bik", "043510607"}, {"settlementAccount", "40802810000000000021"},
        {"correspondentAccount", "30101810335100000607"}},
       0},
      {"+79991000022", "Марина Ковалёва", "Сервис «Нева-Авто»", "Санкт-Петербург", "Московский проспект, 200", 59.8510,
       30.3213, "PENDING", "PENDING",
       {{"legalName", "ООО «Нева-Авто»"}, {"entityType", "LLC"}, {"inn", "7810123456"}, {"ogrn", "1177847000001"},
        {"kpp", "781001001"}, {"legalAddress", "Санкт-Петербург, Московский проспект, 200, лит. А"},
        {"contactName", "Марина Ковалёва"}, {"contactPhone", "+79991000022"}, {"contactEmail", "info@neva-avto.example"},
        {"bankName", "ПАО «Банк Санкт-Петербург»"}, {"bik", "044030790"}, {"settlementAccount", "40702810000000000022"},
        {"correspondentAccount", "30101810900000000790"}},
       0},
      {"+79991000023", "Тимур Галиев", "Техцентр «Волга»", "Казань", "проспект Победы, 91", 55.7706, 49.2049, "APPROVED",
       "APPROVED",
       {{"legalName", "ООО «Техцентр Волга»"}, {"entityType", "LLC"}, {"inn", "1655123456"}, {"ogrn", "1161690000003"},
        {"kpp", "165501001"}, {"legalAddress", "Казань, проспект Победы, 91"}, {"contactName", "Тимур Галиев"},
        {"contactPhone", "+79991000023"}, {"contactEmail", "volga@example.ru"}, {"bankName", "ПАО «АК БАРС» Банк"},
        {"bik", "049205805"}, {"settlementAccount", "40702810000000000023"}},
       750},
  };
  // The station ids returned by insert_station are not used.
  for (const DemoStation& s : stations) insert_station(db, s, now);
}

// A finished repair of the demo station at its rate, and one payment against its commission.
void insert_billing(store::Connection& db, const std::string& station_id, std::int64_t now) {
  // Timeline relative to the finish 50 hours ago: request created 72 hours before it, offer made
  // 70 hours before and accepted 68 hours before.
  std::string request = core::new_uuid();
  std::int64_t finished = now - 50 * kHourMs;
  db.prepare(
        "INSERT INTO marketplace_requests (id, title, description, status, city, client_name, client_phone, car, "
        "created_at, updated_at) VALUES (?1, 'Замена тормозных дисков', 'Биение руля при торможении.', 'DONE', 'Москва', "
        "'Кирилл Лосев', '', '{\"make\":\"Volkswagen\",\"model\":\"Polo\"}', ?2, ?3)")
      .bind(1, request).bind(2, finished - 72 * kHourMs).bind(3, finished).run();
  db.prepare(
        "INSERT INTO marketplace_offers (id, request_id, station_id, price_rub, eta_hours, comment, status, created_at, "
        "decided_at) VALUES (?1, ?2, ?3, 12400, 24, 'Диски и колодки в наличии.', 'ACCEPTED', ?4, ?5)")
      .bind(1, core::new_uuid()).bind(2, request).bind(3, station_id).bind(4, finished - 70 * kHourMs)
      .bind(5, finished - 68 * kHourMs).run();
  // The fee equals base × rate_bp / 10000: 12400 × 1000 / 10000 = 1240.
  db.prepare(
        "INSERT INTO partner_accruals (id, station_id, request_id, base_work_rub, rate_bp, fee_rub, created_at) "
        "VALUES (?1, ?2, ?3, 12400, 1000, 1240, ?4)")
      .bind(1, core::new_uuid()).bind(2, station_id).bind(3, request).bind(4, finished).run();
  // 500 rubles paid twenty hours ago, less than the 1240 fee accrued.
  db.prepare(
        "INSERT INTO partner_payments (id, station_id, amount_rub, external_ref, note, paid_at, created_at) "
        "VALUES (?1, ?2, 500, 'ПП-2026-000731', 'Оплата комиссии по счёту 14', ?3, ?3)")
      .bind(1, core::new_uuid()).bind(2, station_id).bind(3, now - 20 * kHourMs).run();
}

// Null fields in the table become SQL NULL through optional. The privacy page is inactive.
void insert_site_pages(store::Connection& db, std::int64_t now) {
  struct Page {
    const char* slug;
    const char* title;
    const char* eyebrow;
    const char* summary;
    const char* content;
    const char* cta_label;
    const char* cta_href;
    const char* secondary_label;
    const char* secondary_href;
    bool active;
  } pages[] = {
      {"about", "О сервисе КАЛДЕРОВИН", "Маркетплейс автосервисов",
       "Сравнивайте предложения проверенных СТО и записывайтесь на ремонт онлайн.",
       "## Как это работает\n\n- Опишите проблему или выберите услугу\n- Получите предложения СТО с ценой и сроком\n"
       "- Выберите сервис и приезжайте в назначенное время\n\nВсе автосервисы проходят проверку документов.",
       "Найти сервис", "/services", "Связаться с нами", "/contacts", true},
      {"contacts", "Контакты", nullptr, "Служба поддержки работает ежедневно с 9:00 до 21:00.",
       "## Поддержка\n\nПишите в чат на сайте или на support@kalderovin.example.\n\n## Для автосервисов\n\n"
       "Подключение и договоры: partners@kalderovin.example.",
       "Написать в поддержку", "/support", nullptr, nullptr, true},
      {"partners", "Автосервисам", "Для партнёров", "Получайте заявки клиентов и ведите работу в CRM.",
       "## Что вы получаете\n\n- Заявки клиентов вашего города\n- CRM для записи, заказ-нарядов и склада\n\n"
       "## Комиссия\n\nКомиссия начисляется только на стоимость работ выполненных заказов.",
       "Подключить СТО", "/partner/register", "Условия", "https://kalderovin.example/terms", true},
      {"privacy", "Политика конфиденциальности", nullptr, nullptr,
       "## Какие данные мы храним\n\nИмя, телефон и сведения об автомобиле — только для записи на ремонт.", nullptr,
       nullptr, nullptr, nullptr, false},
  };
  // sort_order runs 10, 20, 30, 40, and updated_at is that many hours before now, so later pages
  // carry older times.
  int order = 10;
  for (const Page& p : pages) {
    db.prepare(
          "INSERT INTO site_pages (id, slug, title, eyebrow, summary, content, cta_label, cta_href, secondary_label, "
          "secondary_href, sort_order, active, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)")
        .bind(1, core::new_uuid()).bind(2, p.slug).bind(3, p.title)
        .bind(4, p.eyebrow ? std::optional<std::string>(p.eyebrow) : std::nullopt)
        .bind(5, p.summary ? std::optional<std::string>(p.summary) : std::nullopt).bind(6, p.content)
        .bind(7, p.cta_label ? std::optional<std::string>(p.cta_label) : std::nullopt)
        .bind(8, p.cta_href ? std::optional<std::string>(p.cta_href) : std::nullopt)
        .bind(9, p.secondary_label ? std::optional<std::string>(p.secondary_label) : std::nullopt)
        .bind(10, p.secondary_href ? std::optional<std::string>(p.secondary_href) : std::nullopt)
        .bind(11, order).bind(12, p.active).bind(13, now - order * kHourMs)
        .run();
    order += 10;
  }
}

void insert_articles(store::Connection& db, std::int64_t now) {
  struct Article {
    const char* title;
    const char* slug;
    const char* excerpt;
    const char* content;
    int days_ago;
    bool active;
  } articles[] = {
      {"Когда менять тормозную жидкость", "zamena-tormoznoy-zhidkosti",
       "Раз в два года или чаще: объясняем, почему жидкость стареет даже без пробега.",
       "Тормозная жидкость впитывает влагу из воздуха.\n\nЧем больше в ней воды, тем ниже температура кипения.", 3, true},
      {"Подготовка автомобиля к зиме", "podgotovka-k-zime",
       "Аккумулятор, антифриз, щётки и шины: короткий список на один визит в сервис.",
       "Проверьте плотность антифриза и заряд аккумулятора.\n\nСмените шины, когда среднесуточная температура ниже +7 °C.",
       12, true},
      {"Новые СТО в Казани и Симферополе", "novye-sto-kazan-simferopol",
       "В каталоге появились проверенные сервисы ещё в двух городах.", "", 30, false},
  };
  // sort_order runs 1 to 3 and published_at is days_ago before now. The third post is inactive
  // with empty content.
  int order = 1;
  for (const Article& a : articles) {
    db.prepare(
          "INSERT INTO blog_posts (id, title, slug, excerpt, content, published_at, sort_order, active, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
        .bind(1, core::new_uuid()).bind(2, a.title).bind(3, a.slug).bind(4, a.excerpt).bind(5, a.content)
        .bind(6, now - a.days_ago * core::kDayMs).bind(7, order++).bind(8, a.active).bind(9, now)
        .run();
  }
}

void insert_reviews(store::Connection& db, std::int64_t now) {
  struct Review {
    const char* name;
    const char* car;
    int rating;
    const char* text;
    bool verified;
    bool active;
  } reviews[] = {
      {"Анна К.", "Kia Rio", 5, "Записалась вечером, утром уже меняли колодки. Цена совпала с предложением.", true, true},
      {"Дмитрий С.", "Skoda Octavia", 5, "Сравнил три сервиса и выбрал ближайший. Удобно, что видно рейтинг.", true, true},
      {"Игорь П.", "LADA Vesta", 4, "Всё сделали, но пришлось подождать выдачу машины.", false, true},
  };
  // sort_order runs 1 to 3 in table order; only the third review is unverified, and all are
  // active.
  int order = 1;
  for (const Review& r : reviews) {
    db.prepare(
          "INSERT INTO homepage_reviews (id, name, car, rating, text, verified, active, sort_order, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
        .bind(1, core::new_uuid()).bind(2, r.name).bind(3, r.car).bind(4, r.rating).bind(5, r.text)
        .bind(6, r.verified).bind(7, r.active).bind(8, order++).bind(9, now)
        .run();
  }
}

}  // namespace

// Neither writer reads rows made by another; only billing is tied to an existing station, the one
// passed in.
void seed_admin_demo(store::Connection& db, const std::string& demo_station_id, std::int64_t now_ms) {
  insert_stations(db, now_ms);
  insert_billing(db, demo_station_id, now_ms);
  insert_site_pages(db, now_ms);
  insert_articles(db, now_ms);
  insert_reviews(db, now_ms);
}

}  // namespace crmapi::seed
