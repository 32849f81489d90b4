/*
 * Makes the demo station a marketplace partner with a history of activity. seed_partner_demo
 * writes the partner account, with its legal details and weekly schedule as JSON text, plus three
 * service prices. It then inserts eight marketplace requests with this station's offers and reuses
 * two of them. The completed request gets a service book entry, an accrual and the replied
 * reviews; the booked request with an accepted offer gets a failed external CRM hand-over.
 * Promotions are added in every case.
 */
#include "seed/demo_partner.h"

#include <nlohmann/json.hpp>

#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::seed {

namespace {

using nlohmann::json;

constexpr std::int64_t kHourMs = 3'600'000;

// One seeded request. hours_ago sets its creation time back from now, and price is only used when
// offer names a status.
struct DemoRequest {
  const char* title;
  const char* description;
  const char* status;
  const char* client;
  json car;
  int hours_ago;
  const char* offer;  // "" none, else this station's offer status
  std::int64_t price;
};

}  // namespace

void seed_partner_demo(store::Connection& db, const std::string& station_id, std::int64_t now_ms) {
  json legal = {{"legalName", "ООО «Мотор-Сити»"}, {"inn", "7701234567"}, {"ogrn", "1157746000000"},
                {"entityType", "LLC"}, {"contactName", "Андрей Волков"}, {"contactPhone", "+79991000001"},
                {"contactEmail", "service@motor-city.example"}, {"bankName", "АО «Банк»"}, {"bik", "044525000"},
                {"legalAddress", "Москва, Варшавское шоссе, 125"}, {"settlementAccount", "40702810000000000001"},
                {"contractNumber", "КЛД-2026-014"}};
  // Sunday keeps its hours but is disabled, so the station is closed that day.
  json schedule = {{"mon", {{"enabled", true}, {"from", "09:00"}, {"to", "20:00"}}},
                   {"tue", {{"enabled", true}, {"from", "09:00"}, {"to", "20:00"}}},
                   {"wed", {{"enabled", true}, {"from", "09:00"}, {"to", "20:00"}}},
                   {"thu", {{"enabled", true}, {"from", "09:00"}, {"to", "20:00"}}},
                   {"fri", {{"enabled", true}, {"from", "09:00"}, {"to", "20:00"}}},
                   {"sat", {{"enabled", true}, {"from", "10:00"}, {"to", "16:00"}}},
                   {"sun", {{"enabled", false}, {"from", "10:00"}, {"to", "16:00"}}}};
  // Services, makes and amenities are stored as JSON array text, as are the schedule and the legal
  // details.
  db.prepare(
        "INSERT INTO partner_accounts (station_id, name, city, address, description, phone, lat, lng, service_ids, "
        "make_slugs, amenity_keys, work_schedule, status, contract_status, slug, verified, legal, updated_at) VALUES (?1, 'Автосервис «Мотор-Сити»', 'Москва', 'Варшавское шоссе, 125', "
        "'Ремонт и обслуживание легковых автомобилей, диагностика, шиномонтаж.', '+79991000001', 55.6236, 37.6067, "
        "?2, ?3, ?4, ?5, 'ACTIVE', 'SIGNED', 'motor-city', 1, ?6, ?7)")
      .bind(1, station_id)
      .bind(2, json::array({"svc-maintenance", "svc-diagnostics", "svc-brakes", "svc-tyres"}).dump())
      .bind(3, json::array({"kia", "hyundai", "toyota", "lada", "skoda"}).dump())
      .bind(4, json::array({"wifi", "coffee", "card_payment"}).dump())
      .bind(5, schedule.dump())
      .bind(6, legal.dump())
      .bind(7, now_ms)
      .run();
  db.prepare("INSERT INTO partner_service_prices (station_id, subcategory_id, price_rub) VALUES "
             "(?1, 'sub-oil', 1500), (?1, 'sub-computer-diag', 1200), (?1, 'sub-pads', 1800)")
      .bind(1, station_id)
      .run();

  const DemoRequest requests[] = {
      {"Замена масла и фильтров", "ТО-60: масло, масляный и воздушный фильтры.", "OPEN", "Сергей Лебедев",
       {{"make", "Kia"}, {"model", "Rio"}, {"generation", "IV"}, {"engineVolumeL", 1.6}, {"powerHp", 123}, {"fuel", "бензин"},
        {"transmission", "АКПП"}, {"drive", "передний"}},
       3, "", 0},
      {"Стук в передней подвеске", "Стучит справа на неровностях.", "OPEN", "Наталья Орлова",
       {{"make", "Toyota"}, {"model", "Camry"}, {"engineVolumeL", 2.5}, {"powerHp", 181}, {"engineCode", "2AR-FE"}},
       7, "", 0},
      {"Замена тормозных колодок", "Передние колодки, скрип при торможении.", "MATCHING", "Игорь Зайцев",
       {{"make", "Hyundai"}, {"model", "Solaris"}, {"engineVolumeL", 1.6}, {"fuel", "бензин"}}, 20, "SENT", 2400},
      {"Компьютерная диагностика", "Горит Check Engine.", "BOOKED", "Марина Белова",
       {{"make", "Skoda"}, {"model", "Octavia"}, {"trimName", "Style"}, {"engineVolumeL", 1.4}, {"powerHp", 150}}, 30,
       "ACCEPTED", 1500},
      {"Замена ремня ГРМ", "Пробег 90 000, плановая замена.", "IN_PROGRESS", "Дмитрий Соколов",
       {{"make", "LADA"}, {"model", "Vesta"}, {"engineVolumeL", 1.6}, {"powerHp", 106}}, 52, "ACCEPTED", 7800},
      {"Сезонная смена шин", "R16, хранение не нужно.", "DONE", "Ольга Кузнецова",
       {{"make", "Kia"}, {"model", "Sportage"}}, 120, "ACCEPTED", 2200},
      {"Замена свечей зажигания", "Троит на холодную.", "CANCELLED", "Павел Морозов",
       {{"make", "Toyota"}, {"model", "Corolla"}}, 160, "ACCEPTED", 1900},
      {"Замена амортизаторов", "Задние амортизаторы.", "BOOKED", "Алексей Никитин",
       {{"make", "Renault"}, {"model", "Logan"}}, 44, "REJECTED", 9000},
  };
  std::string done_request;
  std::string failed_request;
  // Every request is inserted. A CANCELLED one gets a cancel reason, and client_phone is left
  // empty.
  for (const DemoRequest& r : requests) {
    std::string id = core::new_uuid();
    std::int64_t created = now_ms - r.hours_ago * kHourMs;
    db.prepare(
          "INSERT INTO marketplace_requests (id, title, description, status, city, client_name, client_phone, car, "
          "cancel_reason, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'Москва', ?5, '', ?6, ?7, ?8, ?8)")
        .bind(1, id).bind(2, r.title).bind(3, r.description).bind(4, r.status).bind(5, r.client).bind(6, r.car.dump())
        .bind(7, std::string(r.status) == "CANCELLED" ? std::optional<std::string>("Клиент перенёс ремонт") : std::nullopt)
        .bind(8, created)
        .run();
    // Requests without an offer stop here, so they can never be picked as the done or failed
    // request below.
    if (std::string(r.offer).empty()) continue;
    // The offer is made 25 minutes after the request. A SENT offer has no decision time; any other
    // status is decided two hours after the request.
    db.prepare(
          "INSERT INTO marketplace_offers (id, request_id, station_id, price_rub, eta_hours, comment, status, created_at, "
          "decided_at) VALUES (?1, ?2, ?3, ?4, 24, 'Готовы принять автомобиль. Итог после осмотра.', ?5, ?6, ?7)")
        .bind(1, core::new_uuid()).bind(2, id).bind(3, station_id).bind(4, r.price).bind(5, r.offer)
        .bind(6, created + 25 * 60'000)
        .bind(7, std::string(r.offer) == "SENT" ? std::nullopt : std::optional<std::int64_t>(created + 2 * kHourMs))
        .run();
    // With this list, the done request is the DONE one with an accepted offer. The failed one is
    // the BOOKED request whose offer was accepted, not the one whose offer was rejected.
    if (std::string(r.status) == "DONE") done_request = id;
    if (std::string(r.status) == "BOOKED" && std::string(r.offer) == "ACCEPTED") failed_request = id;
  }
  // fee_rub 220 is one tenth of base_work_rub 2200. Both rows are dated 100 hours back.
  if (!done_request.empty()) {
    db.prepare(
          "INSERT INTO service_book_entries (id, station_id, request_id, mileage, work_summary, created_at) "
          "VALUES (?1, ?2, ?3, 48200, 'Сезонная смена шин, балансировка', ?4)")
        .bind(1, core::new_uuid()).bind(2, station_id).bind(3, done_request).bind(4, now_ms - 100 * kHourMs).run();
    db.prepare(
          "INSERT INTO partner_accruals (id, station_id, request_id, base_work_rub, rate_bp, fee_rub, created_at) "
          "VALUES (?1, ?2, ?3, 2200, 1000, 220, ?4)")
        .bind(1, core::new_uuid()).bind(2, station_id).bind(3, done_request).bind(4, now_ms - 100 * kHourMs).run();
  }

  // Reviews with a reply are tied to the done request and answered two hours after posting. The
  // others have no request, reply or reply time.
  struct Review {
    const char* author;
    double rating;
    const char* text;
    const char* reply;
    int hours_ago;
  } reviews[] = {
      {"Ольга Кузнецова", 5, "Быстро переобули, всё аккуратно.", "Спасибо! Ждём вас на сезонное ТО.", 90},
      {"Виктор Фролов", 4, "Хорошо, но пришлось подождать полчаса.", nullptr, 200},
      {"Елена Смирнова", 4.5, "", nullptr, 320},
  };
  for (const Review& r : reviews) {
    db.prepare(
          "INSERT INTO partner_reviews (id, station_id, request_id, author_name, rating, text, reply_text, replied_at, "
          "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
        .bind(1, core::new_uuid()).bind(2, station_id)
        .bind(3, r.reply ? std::optional<std::string>(done_request) : std::nullopt)
        .bind(4, r.author).bind(5, r.rating).bind(6, r.text)
        .bind(7, r.reply ? std::optional<std::string>(r.reply) : std::nullopt)
        .bind(8, r.reply ? std::optional<std::int64_t>(now_ms - (r.hours_ago - 2) * kHourMs) : std::nullopt)
        .bind(9, now_ms - r.hours_ago * kHourMs)
        .run();
  }
  // The first promotion is active from 10 days ago to 30 days ahead. The second is inactive, with
  // no dates or description.
  db.prepare(
        "INSERT INTO partner_promotions (id, station_id, title, discount_text, description, start_at, end_at, active, "
        "created_at) VALUES (?1, ?2, 'Диагностика в подарок', 'диагностика бесплатно', 'При любом ремонте подвески', "
        "?3, ?4, 1, ?3), (?5, ?2, 'Зимняя скидка на шиномонтаж', '−15%', NULL, NULL, NULL, 0, ?3)")
      .bind(1, core::new_uuid()).bind(2, station_id).bind(3, now_ms - 240 * kHourMs)
      .bind(4, now_ms + 30 * 24 * kHourMs).bind(5, core::new_uuid())
      .run();

  // A hand-over an earlier STOCRM connection refused; the connection itself was removed since.
  if (!failed_request.empty()) {
    // The failed export was created 28 hours ago after one attempt, and its scheduled time is set
    // one day ahead.
    db.prepare(
          "INSERT INTO external_crm_exports (id, station_id, request_id, provider, scheduled_at, status, attempts, "
          "last_error, created_at, updated_at) VALUES (?1, ?2, ?3, 'STOCRM', ?4, 'FAILED', 1, 'STOCRM_REFUSED', "
          "?5, ?5)")
        .bind(1, core::new_uuid()).bind(2, station_id).bind(3, failed_request).bind(4, now_ms + 24 * kHourMs)
        .bind(5, now_ms - 28 * kHourMs).run();
  }
}

}  // namespace crmapi::seed
