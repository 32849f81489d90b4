// The marketplace's catalogues the partner cabinet draws from: popular services with the kinds of work
// that carry a price (kept by administrators), and the built-in car makes, station amenities and
// address suggestions.
#include <nlohmann/json.hpp>

#include "api/areas.h"
#include "api/partner_catalogue.h"
#include "store/text_fold.h"

namespace crmapi::api {

namespace {

using nlohmann::json;

// One built-in car make: the slug is what is_known_make compares a station's choice against, and
// the name is only shown.
struct Make {
  const char* slug;
  const char* name;
};

// The order here fixes the numeric ids that makes() hands out, starting at 1, so inserting or
// reordering entries renumbers every later make in the reply.
constexpr Make kMakes[] = {
    {"lada", "LADA"},   {"kia", "Kia"},       {"hyundai", "Hyundai"}, {"toyota", "Toyota"},
    {"volkswagen", "Volkswagen"}, {"skoda", "Škoda"}, {"renault", "Renault"}, {"nissan", "Nissan"},
    {"bmw", "BMW"},     {"mercedes-benz", "Mercedes-Benz"}, {"haval", "Haval"}, {"chery", "Chery"},
};

// Amenity key and title pairs. As with the makes, the position gives the reply's id, and
// is_known_amenity checks the key.
constexpr std::pair<const char*, const char*> kAmenities[] = {
    {"wifi", "Wi-Fi"},           {"waiting_room", "Зона ожидания"}, {"coffee", "Кофе"},
    {"card_payment", "Оплата картой"}, {"parking", "Парковка"},  {"video", "Видеонаблюдение за ремонтом"},
};

// A suggestion target: the label is matched against the query and returned, city is the city
// reported with it, and lat and lng are its coordinates.
struct Place {
  const char* label;
  const char* city;
  double lat;
  double lng;
};

// Cities first; an address suggestion carries its city.
constexpr Place kCities[] = {
    {"Москва", "Москва", 55.7558, 37.6173},         {"Санкт-Петербург", "Санкт-Петербург", 59.9343, 30.3351},
    {"Симферополь", "Симферополь", 44.9521, 34.1024}, {"Севастополь", "Севастополь", 44.6166, 33.5254},
    {"Казань", "Казань", 55.7961, 49.1064},         {"Краснодар", "Краснодар", 45.0355, 38.9753},
};
// Searched only when type is address. Each label starts with its city, so one query can name the
// city and the street together.
constexpr Place kAddresses[] = {
    {"Москва, Варшавское шоссе, 125", "Москва", 55.6236, 37.6067},
    {"Москва, Ленинградский проспект, 39", "Москва", 55.7899, 37.5445},
    {"Москва, улица Мотористов, 7", "Москва", 55.7012, 37.7334},
    {"Санкт-Петербург, Московский проспект, 200", "Санкт-Петербург", 59.8510, 30.3213},
    {"Симферополь, улица Киевская, 77", "Симферополь", 44.9619, 34.1155},
    {"Севастополь, проспект Победы, 40", "Севастополь", 44.5951, 33.5497},
    {"Казань, проспект Победы, 91", "Казань", 55.7706, 49.2049},
    {"Краснодар, улица Красная, 120", "Краснодар", 45.0448, 38.9760},
};

// The services the site shows with their kinds of work; hidden ones are left out.
http::Response popular_services(ApiContext& ctx) {
  // One connection is held for the whole reply, and both the service query and each subcategory
  // query run on it.
  auto lease = ctx.db().lease();
  json out = json::array();
  auto query = lease->prepare(
      "SELECT id, title, price, icon_key, image_path FROM popular_services WHERE active = 1 "
      "ORDER BY sort_order, created_at, id");
  // Each active service runs its own subcategory query, so the reply costs one query per service
  // plus one. A service without active subcategories still appears with an empty list.
  while (query.step()) {
    json subs = json::array();
    auto sub = lease->prepare(
        "SELECT id, title FROM service_subcategories WHERE service_id = ?1 AND active = 1 "
        "ORDER BY sort_order, created_at, id");
    sub.bind(1, query.text(0));
    while (sub.step()) subs.push_back({{"id", sub.text(0)}, {"title", sub.text(1)}});
    // price is passed through as stored text, and imagePath becomes JSON null when the column is
    // NULL.
    out.push_back({{"id", query.text(0)},
                   {"title", query.text(1)},
                   {"price", query.text(2)},
                   {"iconKey", query.text(3)},
                   {"imagePath", query.is_null(4) ? json(nullptr) : json(query.text(4))},
                   {"subcategories", subs}});
  }
  return http::json_reply(200, out);
}

http::Response makes(http::Request&) {
  json out = json::array();
  int n = 0;
  for (const Make& m : kMakes) {
    out.push_back({{"id", ++n}, {"slug", m.slug}, {"name", m.name}, {"logoPath", nullptr}});
  }
  return http::json_reply(200, out);
}

http::Response amenities(http::Request&) {
  json out = json::array();
  int n = 0;
  for (const auto& [key, title] : kAmenities) out.push_back({{"id", ++n}, {"key", key}, {"title", title}});
  return http::json_reply(200, out);
}

http::Response suggest(http::Request& req) {
  // Without type the search is over addresses. A type other than city or address is refused before
  // the query is looked at.
  std::string type = req.query_param("type").value_or("address");
  std::string q = store::fold_text(req.query_param("q").value_or(""));
  if (type != "city" && type != "address") return http::error_reply(400, "VALIDATION_ERROR", "type is city or address");
  json out = json::array();
  // A folded query shorter than two bytes yields an empty list rather than every entry.
  if (q.size() < 2) return http::json_reply(200, out);
  // Splits the folded query at spaces and commas and requires each piece to occur in the label,
  // folded the same way. Empty pieces from doubled separators are skipped. For example "Казань
  // Победы" gives two pieces: both occur in the Казань address, while the Севастополь address on
  // проспект Победы lacks the first.
  auto matches = [&](const Place& place) {
    std::string label = store::fold_text(place.label);
    // Every word of the query occurs in the label.
    std::size_t start = 0;
    while (start < q.size()) {
      std::size_t end = q.find_first_of(" ,", start);
      if (end == std::string::npos) end = q.size();
      if (end > start && label.find(q.substr(start, end - start)) == std::string::npos) return false;
      start = end + 1;
    }
    return true;
  };
  auto add = [&](const Place& place) {
    // At most eight suggestions are returned, taken in array order; later matches are dropped.
    if (matches(place) && out.size() < 8) {
      out.push_back({{"label", place.label}, {"city", place.city}, {"lat", place.lat}, {"lng", place.lng}});
    }
  };
  if (type == "city") {
    for (const Place& place : kCities) add(place);
  } else {
    for (const Place& place : kAddresses) add(place);
  }
  return http::json_reply(200, out);
}

}  // namespace

// Checks only that the id exists. The active flag is not consulted, so a hidden service still
// counts as known.
bool is_known_service(store::Connection& db, std::string_view id) {
  return db.prepare("SELECT 1 FROM popular_services WHERE id = ?1").bind(1, id).has_row();
}

// Likewise existence only: neither the active flag nor the parent service is checked.
bool is_known_subcategory(store::Connection& db, std::string_view id) {
  return db.prepare("SELECT 1 FROM service_subcategories WHERE id = ?1").bind(1, id).has_row();
}

// Compares contents exactly, so the slug must match case for case.
bool is_known_make(std::string_view slug) {
  for (const Make& m : kMakes) {
    if (m.slug == slug) return true;
  }
  return false;
}

bool is_known_amenity(std::string_view key) {
  for (const auto& a : kAmenities) {
    if (a.first == key) return true;
  }
  return false;
}

// The popular-services handler keeps a reference to ctx, which must therefore outlive the router.
// The other three handlers need no context.
void register_partner_catalogue_routes(http::Router& router, ApiContext& ctx) {
  router.get("/popular-services", [&ctx](http::Request&) { return popular_services(ctx); });
  router.get("/catalog/makes", makes);
  router.get("/service-amenities", amenities);
  router.get("/geo/suggest", suggest);
}

}  // namespace crmapi::api
