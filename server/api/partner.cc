// The partner cabinet: the station's marketplace account, its commission billing and its analytics
// over Moscow days.
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "api/admin_billing.h"
#include "api/areas.h"
#include "api/partner_model.h"
#include "core/time.h"

namespace crmapi::api {

using nlohmann::json;

// Reads the account row together with its review average and count; gives nothing when the station
// has no account. Stored JSON columns are parsed without throwing, so bad text never fails the
// request.
std::optional<json> load_partner_account(store::Connection& db, const std::string& station_id) {
  auto query = db.prepare(
      "SELECT name, city, address, description, phone, lat, lng, service_ids, make_slugs, amenity_keys, work_schedule, "
      " image_path, status, contract_status, slug, verified, legal, "
      " (SELECT AVG(rating) FROM partner_reviews WHERE station_id = ?1), "
      " (SELECT COUNT(*) FROM partner_reviews WHERE station_id = ?1) "
      "FROM partner_accounts WHERE station_id = ?1");
  query.bind(1, station_id);
  if (!query.step()) return std::nullopt;
  // A list column that is not a JSON array, unparseable text included, becomes an empty list.
  auto list = [&](int column) {
    json value = json::parse(query.text(column), nullptr, false);
    return value.is_array() ? value : json::array();
  };
  // A null column gives null directly; bad text parses to a discarded value, which the answer
  // turns into null.
  json schedule = query.is_null(10) ? json(nullptr) : json::parse(query.text(10), nullptr, false);
  // rating is rounded to one decimal: an average of 4.46 gives round(44.6) / 10 = 4.5. With no
  // reviews AVG is null and rating is 0.
  json out = {{"name", query.text(0)},
              {"city", query.text(1)},
              {"address", query.text(2)},
              {"description", query.text(3)},
              {"phone", query.text(4)},
              {"lat", query.real(5)},
              {"lng", query.real(6)},
              {"serviceIds", list(7)},
              {"makeSlugs", list(8)},
              {"amenityKeys", list(9)},
              {"workSchedule", schedule.is_discarded() ? json(nullptr) : schedule},
              {"imagePath", query.is_null(11) ? json(nullptr) : json(query.text(11))},
              {"status", query.text(12)},
              {"contractStatus", query.is_null(13) ? json(nullptr) : json(query.text(13))},
              {"slug", query.is_null(14) ? json(nullptr) : json(query.text(14))},
              {"verified", query.integer(15) != 0},
              {"rating", query.is_null(17) ? 0.0 : std::round(query.real(17) * 10) / 10},
              {"reviewCount", query.integer(18)}};
  // All twelve legal keys are always present in the answer, each null when legal is not an object
  // or lacks that key.
  json legal = json::parse(query.text(16), nullptr, false);
  for (const char* key : {"legalName", "inn", "ogrn", "entityType", "contactName", "contactPhone", "contactEmail",
                          "bankName", "bik", "legalAddress", "settlementAccount", "contractNumber"}) {
    out[key] = legal.is_object() && legal.contains(key) ? legal[key] : json(nullptr);
  }
  return out;
}

namespace {

// A station without an account still answers 200, with null as the body.
http::Response account(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  auto found = load_partner_account(db, scope.station_id);
  return http::json_reply(200, found ? *found : json(nullptr));
}

// Accruals come newest first, id breaking ties. The totals come from partner_statement and the
// rate from commission_in_force, not from adding up this list.
http::Response billing(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  json accruals = json::array();
  auto query = db.prepare(
      "SELECT id, request_id, base_work_rub, fee_rub FROM partner_accruals WHERE station_id = ?1 "
      "ORDER BY created_at DESC, id");
  query.bind(1, scope.station_id);
  while (query.step()) {
    accruals.push_back({{"id", query.text(0)}, {"requestId", query.text(1)}, {"baseWorkRub", query.integer(2)},
                        {"feeRub", query.integer(3)}});
  }
  PartnerStatement statement = partner_statement(db, scope.station_id);
  return http::json_reply(200, {{"rate", rate_json(commission_in_force(db, scope.station_id))},
                                {"accruedRub", statement.accrued_rub},
                                {"paidRub", statement.paid_rub},
                                {"dueRub", statement.due_rub},
                                {"accruals", accruals}});
}

http::Response analytics(const StationCall& call) {
  auto& [ctx, req, db, scope, body] = call;
  std::int64_t days = 30;
  // days defaults to 30. A given value must parse whole: 7x, empty text or an overflowing number
  // set days to 0 and fail the 1 to 365 check.
  if (auto text = req.query_param("days")) {
    try {
      std::size_t used = 0;
      days = std::stoll(*text, &used);
      if (used != text->size()) days = 0;
    } catch (const std::exception&) {
      days = 0;
    }
    if (days < 1 || days > 365) return http::error_reply(400, "VALIDATION_ERROR", "days must be 1 to 365");
  }
  std::int64_t now = core::now_ms();
  // The window reaches back days-1 whole days from today's Moscow day start, so today is one of
  // the days: with 30, today and the 29 before it.
  std::int64_t since = core::moscow_day_start(now) - (days - 1) * core::kDayMs;
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> per_day;
  // Every day of the window starts at zero offers and zero repairs, so quiet days still appear;
  // the series follows the map's key order.
  for (std::int64_t d = 0; d < days; ++d) per_day[core::moscow_day_text(since + d * core::kDayMs)] = {0, 0};

  std::int64_t sent = 0;
  std::int64_t accepted = 0;
  double response_minutes = 0;
  {
    auto query = db.prepare(
        "SELECT o.created_at, o.status, r.created_at FROM marketplace_offers o JOIN marketplace_requests r "
        "ON r.id = o.request_id WHERE o.station_id = ?1 AND o.created_at >= ?2");
    query.bind(1, scope.station_id).bind(2, since);
    while (query.step()) {
      ++sent;
      if (query.text(1) == "ACCEPTED") ++accepted;
      // Response time is offer creation minus request creation, in minutes, with an offer dated
      // before its request counted as 0.
      response_minutes += static_cast<double>(std::max<std::int64_t>(0, query.integer(0) - query.integer(2))) / 60000.0;
      per_day[core::moscow_day_text(query.integer(0))].first += 1;
    }
  }
  std::int64_t completed = 0;
  std::int64_t revenue = 0;
  std::map<std::string, std::int64_t> works;
  {
    auto query = db.prepare(
        "SELECT a.created_at, a.base_work_rub, r.title FROM partner_accruals a JOIN marketplace_requests r "
        "ON r.id = a.request_id WHERE a.station_id = ?1 AND a.created_at >= ?2");
    query.bind(1, scope.station_id).bind(2, since);
    while (query.step()) {
      // Completed repairs and revenue come from accruals, revenue being the sum of their base work
      // amounts.
      ++completed;
      revenue += query.integer(1);
      // Works are counted by the request's title, so requests with the same title are one work.
      works[query.text(2)] += 1;
      per_day[core::moscow_day_text(query.integer(0))].second += 1;
    }
  }
  json series = json::array();
  for (const auto& [date, counts] : per_day) {
    series.push_back({{"date", date}, {"offers", counts.first}, {"completed", counts.second}});
  }
  std::vector<std::pair<std::string, std::int64_t>> top(works.begin(), works.end());
  // stable_sort keeps equal counts in the map's ascending title order; at most five are sent.
  std::stable_sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  json top_works = json::array();
  for (std::size_t i = 0; i < top.size() && i < 5; ++i) {
    // The id is the rank, work-1 for the most frequent, not a stored id.
    top_works.push_back({{"id", "work-" + std::to_string(i + 1)}, {"title", top[i].first}, {"count", top[i].second}});
  }
  // Conversion and averageCheck round half up in integers, e.g. 2 accepted of 3 sent gives (200 +
  // 1) / 3 = 67. A zero count gives 0 instead of dividing.
  return http::json_reply(200, {{"offersSent", sent},
                                {"acceptedOffers", accepted},
                                {"conversion", sent == 0 ? 0 : (accepted * 100 + sent / 2) / sent},
                                {"completedRepairs", completed},
                                {"revenue", revenue},
                                {"averageCheck", completed == 0 ? 0 : (revenue + completed / 2) / completed},
                                {"avgResponseMinutes", sent == 0 ? 0 : std::llround(response_minutes / sent)},
                                {"series", series},
                                {"topWorks", top_works}});
}

}  // namespace

// All three routes only read and need the Marketplace capability.
void register_partner_routes(http::Router& router, ApiContext& ctx) {
  using http::Capability;
  router.get("/partner/account", station_route(ctx, Capability::Marketplace, Body::None, account));
  router.get("/partner/billing", station_route(ctx, Capability::Marketplace, Body::None, billing));
  router.get("/partner/analytics", station_route(ctx, Capability::Marketplace, Body::None, analytics));
}

}  // namespace crmapi::api
