/*
 * Builds a small catalogue export as one JSON object (vehicles, parts, fitments tying parts to
 * vehicles, and cross numbers) and feeds it to the catalogue importer. It then writes a series of
 * supplier price points for two articles on the given station. The helper functions only shape
 * JSON objects field by field. demo_export assembles the arrays, and seed_demo_catalogue imports
 * them before inserting prices. A failed import throws, so no price points are written after it.
 */
#include "seed/demo_catalogue.h"

#include <array>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "api/catalogue_import.h"
#include "api/catalogue_numbers.h"
#include "core/time.h"

namespace crmapi::seed {

namespace {

using nlohmann::json;

// Builds one vehicle object. An empty `to` becomes JSON null in yearTo, meaning the model is still
// produced. market is always the same fixed value.
json vehicle(const char* id, const char* make, const char* model, const char* generation, const char* trim, int from,
             std::optional<int> to, const char* engine, int hp, const char* fuel) {
  return {{"id", id},     {"make", make},     {"model", model},       {"generation", generation}, {"trim", trim},
          {"yearFrom", from}, {"yearTo", to ? json(*to) : json(nullptr)}, {"engineCode", engine},
          {"powerHp", hp}, {"fuel", fuel}, {"market", "Россия"}};
}

// Builds one part object keyed by brand and number, which is how fitments and crosses refer back
// to it.
json part(const char* brand, const char* number, const char* title, const char* type, bool verified) {
  return {{"brand", brand}, {"number", number}, {"title", title}, {"partType", type}, {"verified", verified}};
}

// Links a vehicle id from the vehicles array to a part by brand and number. confirmed defaults to
// true, so only the unconfirmed fitments pass false.
json fits(const char* vehicle, const char* brand, const char* number, bool confirmed = true) {
  return {{"vehicle", vehicle}, {"brand", brand}, {"number", number}, {"confirmed", confirmed}};
}

// A cross pairs an original brand and number with an alternative, nesting each as its own object,
// with a flag telling whether the pairing is verified.
json cross(const char* brand, const char* number, const char* alt_brand, const char* alt_number, bool verified) {
  return {{"original", {{"brand", brand}, {"number", number}}},
          {"alternative", {{"brand", alt_brand}, {"number", alt_number}}},
          {"verified", verified}};
}

// Returns the full export: a source label plus four arrays.
json demo_export() {
  // Vehicle ids here are the keys that fits() entries use. yearTo is left open (nullopt) for
  // generations still in production.
  json vehicles = {
      vehicle("lada-granta-fl-11186", "Lada", "Granta", "I рестайлинг (2018–н.в.)", "1.6 MT 90 л.с.", 2018, std::nullopt, "ВАЗ-11186", 90, "Бензин"),
      vehicle("lada-granta-fl-21127", "Lada", "Granta", "I рестайлинг (2018–н.в.)", "1.6 MT 106 л.с.", 2018, std::nullopt, "ВАЗ-21127", 106, "Бензин"),
      vehicle("lada-vesta-21129", "Lada", "Vesta", "I (2015–2022)", "1.6 MT 106 л.с.", 2015, 2022, "ВАЗ-21129", 106, "Бензин"),
      vehicle("lada-vesta-ng-21179", "Lada", "Vesta", "NG (2023–н.в.)", "1.8 CVT 122 л.с.", 2023, std::nullopt, "ВАЗ-21179", 122, "Бензин"),
      vehicle("lada-largus-11189", "Lada", "Largus", "I (2012–2021)", "1.6 MT 87 л.с.", 2012, 2021, "ВАЗ-11189", 87, "Бензин"),
      vehicle("haval-jolion-gw4g15k", "Haval", "Jolion", "I (2021–н.в.)", "1.5T DCT 150 л.с.", 2021, std::nullopt, "GW4G15K", 150, "Бензин"),
      vehicle("haval-f7-gw4b15a", "Haval", "F7", "I (2019–н.в.)", "1.5T DCT 150 л.с.", 2019, std::nullopt, "GW4B15A", 150, "Бензин"),
      vehicle("kia-rio-4-g4fg", "Kia", "Rio", "IV (2017–2020)", "1.6 AT 123 л.с.", 2017, 2020, "G4FG", 123, "Бензин"),
      vehicle("kia-rio-4-g4lc", "Kia", "Rio", "IV (2017–2020)", "1.4 MT 100 л.с.", 2017, 2020, "G4LC", 100, "Бензин"),
      vehicle("hyundai-solaris-2-g4fg", "Hyundai", "Solaris", "II (2017–2022)", "1.6 AT 123 л.с.", 2017, 2022, "G4FG", 123, "Бензин"),
      vehicle("toyota-camry-xv70-a25a", "Toyota", "Camry", "XV70 (2017–н.в.)", "2.5 AT 181 л.с.", 2017, std::nullopt, "A25A-FKS", 181, "Бензин"),
      vehicle("vw-polo-5-cwva", "Volkswagen", "Polo", "V седан (2010–2020)", "1.6 MPI 110 л.с.", 2015, 2020, "CWVA", 110, "Бензин"),
      vehicle("skoda-octavia-a7-czda", "Skoda", "Octavia", "A7 (2013–2020)", "1.4 TSI 150 л.с.", 2013, 2020, "CZDA", 150, "Бензин"),
      vehicle("renault-duster-1-k4m", "Renault", "Duster", "I (2010–2021)", "1.6 MT 114 л.с.", 2015, 2021, "H4M", 114, "Бензин"),
  };
  // Mixes verified and unverified parts. One part carries an empty part type.
  json parts = {
      part("MANN-FILTER", "W 811/80", "Фильтр масляный", "Фильтр масляный", true),
      part("HYUNDAI/KIA", "26300-35505", "Фильтр масляный двигателя", "Фильтр масляный", true),
      part("LADA", "21080-1012005-08", "Фильтр масляный", "Фильтр масляный", true),
      part("MANN-FILTER", "W 914/2", "Фильтр масляный", "Фильтр масляный", false),
      part("TOYOTA", "04152-YZZA1", "Элемент масляного фильтра", "Фильтр масляный", true),
      part("VAG", "04E 115 561 H", "Фильтр масляный", "Фильтр масляный", true),
      part("HAVAL", "1017100XEG01", "Фильтр масляный", "Фильтр масляный", true),
      part("BOSCH", "0 986 494 123", "Колодки тормозные передние", "Тормозные колодки", true),
      part("BOSCH", "0 986 479 B10", "Диск тормозной передний", "Тормозной диск", true),
      part("LADA", "11180-3501080", "Колодки тормозные передние", "Тормозные колодки", true),
      part("TRW", "GDB3488", "Колодки тормозные передние", "Тормозные колодки", false),
      part("TOYOTA", "04465-33471", "Колодки тормозные передние", "Тормозные колодки", true),
      part("NGK", "BKR6E", "Свеча зажигания", "Электрика: свеча зажигания", true),
      part("LADA", "21170-3707010", "Свеча зажигания", "Электрика: свеча зажигания", false),
      part("KYB", "333114", "Амортизатор передний газомасляный", "Подвеска: амортизатор", true),
      part("SACHS", "314 876", "Амортизатор передний", "Подвеска: амортизатор", false),
      part("GATES", "5PK1750", "Ремень поликлиновый", "Двигатель: привод агрегатов", true),
      part("LUZAR", "LRc 0180", "Радиатор охлаждения двигателя", "Охлаждение: радиатор", true),
      part("LADA", "8450100880", "Фара левая", "Кузов: оптика", true),
      part("HAVAL", "8104400XKZ16A", "Фильтр салона", "", true),
      part("LIQUI MOLY", "7653", "Масло моторное 5W-30, 4 л", "Прочее: жидкости", false),
  };
  // Three fitments pass false and are stored unconfirmed. All others take the default true.
  json fitments = {
      fits("lada-granta-fl-11186", "LADA", "21080-1012005-08"), fits("lada-granta-fl-11186", "LADA", "11180-3501080"),
      fits("lada-granta-fl-11186", "LADA", "21170-3707010"),    fits("lada-granta-fl-11186", "LADA", "8450100880"),
      fits("lada-granta-fl-11186", "MANN-FILTER", "W 914/2", false),
      fits("lada-granta-fl-21127", "LADA", "21080-1012005-08"), fits("lada-granta-fl-21127", "LADA", "11180-3501080"),
      fits("lada-granta-fl-21127", "GATES", "5PK1750"),         fits("lada-granta-fl-21127", "LUZAR", "LRc 0180"),
      fits("lada-vesta-21129", "LADA", "21080-1012005-08"),     fits("lada-vesta-21129", "TRW", "GDB3488", false),
      fits("lada-vesta-ng-21179", "LADA", "21080-1012005-08"),  fits("lada-largus-11189", "LADA", "21080-1012005-08"),
      fits("haval-jolion-gw4g15k", "HAVAL", "1017100XEG01"),    fits("haval-jolion-gw4g15k", "HAVAL", "8104400XKZ16A"),
      fits("haval-f7-gw4b15a", "HAVAL", "1017100XEG01"),
      fits("kia-rio-4-g4fg", "HYUNDAI/KIA", "26300-35505"),     fits("kia-rio-4-g4fg", "MANN-FILTER", "W 811/80"),
      fits("kia-rio-4-g4fg", "BOSCH", "0 986 494 123"),         fits("kia-rio-4-g4fg", "BOSCH", "0 986 479 B10"),
      fits("kia-rio-4-g4fg", "NGK", "BKR6E"),                   fits("kia-rio-4-g4fg", "KYB", "333114"),
      fits("kia-rio-4-g4fg", "SACHS", "314 876", false),
      fits("kia-rio-4-g4lc", "HYUNDAI/KIA", "26300-35505"),     fits("kia-rio-4-g4lc", "BOSCH", "0 986 494 123"),
      fits("hyundai-solaris-2-g4fg", "HYUNDAI/KIA", "26300-35505"), fits("hyundai-solaris-2-g4fg", "MANN-FILTER", "W 811/80"),
      fits("hyundai-solaris-2-g4fg", "BOSCH", "0 986 494 123"), fits("hyundai-solaris-2-g4fg", "KYB", "333114"),
      fits("toyota-camry-xv70-a25a", "TOYOTA", "04152-YZZA1"),  fits("toyota-camry-xv70-a25a", "TOYOTA", "04465-33471"),
      fits("vw-polo-5-cwva", "VAG", "04E 115 561 H"),           fits("skoda-octavia-a7-czda", "VAG", "04E 115 561 H"),
      fits("renault-duster-1-k4m", "LIQUI MOLY", "7653", false),
  };
  // Two crosses use original numbers that do not appear in the parts array above.
  json crosses = {
      cross("HYUNDAI/KIA", "26300-35505", "MANN-FILTER", "W 811/80", true),
      cross("LADA", "21080-1012005-08", "MANN-FILTER", "W 914/2", false),
      cross("LADA", "11180-3501080", "TRW", "GDB3488", false),
      cross("HYUNDAI/KIA", "58101-H5A00", "BOSCH", "0 986 494 123", true),
      cross("LADA", "21170-3707010", "NGK", "BKR6E", true),
      cross("HYUNDAI/KIA", "54651-H5000", "KYB", "333114", false),
  };
  // The top-level keys are the ones passed to import_export as a single document.
  return {{"source", "Демо-выгрузка каталога КАЛДЕРОВИН"},
          {"vehicles", vehicles}, {"parts", parts}, {"fitments", fitments}, {"crosses", crosses}};
}

}  // namespace

// Imports the export, then adds price history for two articles. The whole sequence runs in the
// caller's transaction.
void seed_demo_catalogue(store::Connection& db, const std::string& station_id, std::int64_t now_ms) {
  // The import is stamped one day before now_ms.
  auto imported = api::catalogue::import_export(db, demo_export(), now_ms - core::kDayMs);
  // On failure the importer's error text is prefixed and thrown, so no price points are written.
  if (!imported) throw std::runtime_error("demo catalogue: " + imported.error());
  // Prices quoted over the last weeks: the screen's example article and a common shock absorber.
  struct Quote {
    // Article text as quoted. It is stored under number_key(article), not as written.
    const char* article;
    // Six prices in kopecks, oldest first: 412'000 is 4,120.00 in the currency's main unit.
    std::array<std::int64_t, 6> kopecks;
  };
  // The first article is a catalogue number written without spaces. The second joins a brand and a
  // number.
  const Quote quotes[] = {{"0986479B10", {412'000, 405'500, 418'900, 399'000, 402'350, 396'800}},
                          {"KYB 333114", {689'000, 702'500, 695'000, 671'200, 684'900, 677'300}}};
  // Four providers for six points, so indices 0..5 take providers 0,1,2,3,0,1.
  const char* providers[] = {"ROSSKO", "AVTOTO", "AUTOPITER", "ZAP82"};
  for (const Quote& quote : quotes) {
    // One insert per price point, walking oldest to newest.
    for (std::size_t i = 0; i < quote.kopecks.size(); ++i) {
      // Points are four days apart and end four days before now: with six prices, i=0 is 24 days
      // ago and i=5 is 4 days ago.
      db.prepare(
            "INSERT INTO supplier_price_points (station_id, article_key, price_kopecks, provider, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5)")
          .bind(1, station_id)
          .bind(2, api::catalogue::number_key(quote.article))
          .bind(3, quote.kopecks[i])
          .bind(4, providers[i % 4])
          .bind(5, now_ms - static_cast<std::int64_t>(quote.kopecks.size() - i) * 4 * core::kDayMs)
          .run();
    }
  }
}

}  // namespace crmapi::seed
