/*
 * Checks the maintenance plan in two layers. First, maintenance_figures and
 * maintenance_terms_problem as pure functions against a fixed today. Then the vehicle endpoints of
 * a calendar station, which report the same error codes, return the plan after each change and
 * refuse to reopen a closed recommendation.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/service_plan.h"
#include "core/crypto.h"
#include "tests/calendar_fixture.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;
using api::MaintenanceTerms;

// By the cases' numbers, terms read as interval km, interval days, last service km, last service
// date, given due km and given due date. In the first case the due point is 60,000 km and
// 2027-06-16. 8,500 of 10,000 km is 85% while 180 of 365 days is about 49%, so the larger share is
// reported.
TEST(ServicePlan, FiguresFromMileagesAndDates) {
  const std::string today = "2026-12-13";
  struct Case {
    const char* what;
    MaintenanceTerms terms;
    std::optional<std::int64_t> current_km;
    std::optional<std::int64_t> due_km, km_left, days_left;
    std::optional<std::string> due_at;
    std::optional<int> percent;
    bool overdue;
  } cases[] = {
      {"km share leads", {10'000, 365, 50'000, "2026-06-16", {}, {}}, 58'500, 60'000, 1'500, 185, "2027-06-16", 85, false},
      {"due by date today", {10'000, 180, 50'000, "2026-06-16", {}, {}}, 51'000, 60'000, 9'000, 0, "2026-12-13", 100, true},
      {"due today is overdue", {{}, 30, {}, "2026-11-13", {}, {}}, {}, {}, {}, 0, "2026-12-13", 100, true},
      {"past the due mileage", {5'000, {}, 10'000, {}, {}, {}}, 15'200, 15'000, -200, {}, {}, 100, true},
      {"given due point wins", {10'000, {}, 50'000, {}, 55'000, "2027-01-12"}, 52'500, 55'000, 2'500, 30, "2027-01-12", 50, false},
      {"no terms at all", {{}, {}, {}, {}, {}, {}}, 40'000, {}, {}, {}, {}, {}, false},
      {"no mileage known", {10'000, {}, {}, {}, {}, {}}, {}, {}, {}, {}, {}, {}, false},
  };
  // In the second case, 180 days after 2026-06-16 is today, so days left is 0, percent is 100 and
  // the item is overdue, though only 10% of the distance is used. In the fifth, the given 55,000
  // km and 2027-01-12 replace the 60,000 km from the interval, and 2,500 of 5,000 km gives 50%. In
  // the fourth, 15,200 km is past 15,000, leaving -200 km, and percent stays at 100.
  for (const Case& c : cases) {
    api::MaintenanceFigures f = api::maintenance_figures(c.terms, c.current_km, today);
    EXPECT_EQ(f.due_km, c.due_km) << c.what;
    EXPECT_EQ(f.due_at, c.due_at) << c.what;
    EXPECT_EQ(f.km_remaining, c.km_left) << c.what;
    EXPECT_EQ(f.days_remaining, c.days_left) << c.what;
    EXPECT_EQ(f.percent, c.percent) << c.what;
    EXPECT_EQ(f.overdue, c.overdue) << c.what;
  }
}

// Intervals must be positive, so -1 km and 0 days both fail. The last service may be today but not
// tomorrow. A due point may not come before the last service, by distance or by date. 2026-02-30
// is not a date. The last row is consistent and yields no problem.
TEST(ServicePlan, TermsThatCannotBeSaved) {
  const std::string today = "2026-12-13";
  struct Case {
    MaintenanceTerms terms;
    std::optional<std::string> problem;
  } cases[] = {
      {{-1, {}, {}, {}, {}, {}}, "INVALID_INTERVAL"},
      {{{}, 0, {}, {}, {}, {}}, "INVALID_INTERVAL"},
      {{{}, 30, {}, "2026-12-14", {}, {}}, "LAST_SERVICE_IN_FUTURE"},
      {{{}, {}, 50'000, {}, 49'999, {}}, "DUE_BEFORE_LAST_SERVICE"},
      {{{}, {}, {}, "2026-12-01", {}, "2026-11-30"}, "DUE_BEFORE_LAST_SERVICE"},
      {{{}, {}, {}, "2026-02-30", {}, {}}, "INVALID_DATE"},
      {{10'000, 365, 50'000, "2026-12-13", 60'000, "2027-12-13"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(api::maintenance_terms_problem(c.terms, today), c.problem);
}

TEST(ServicePlan, ProfileCarriesItemsAndRecommendationsCloseOnce) {
  CalendarStation st = CalendarStation::make("+79998800001");
  Reply customer = st.call("POST", "/partner/native-crm/customers", {{"name", "Плановый Клиент"}, {"phone", "+79998800002"}});
  ASSERT_EQ(customer.status, 201) << customer.body;
  Reply car = st.call("POST", "/partner/native-crm/customers/" + customer.json()["id"].get<std::string>() + "/vehicles",
                      {{"label", "Lada Vesta"}});
  ASSERT_EQ(car.status, 201) << car.body;
  std::string vehicle = car.json()["id"];
  const std::string base = "/partner/native-crm/vehicles/" + vehicle;

  struct Bad {
    json body;
    const char* error;
  } bad[] = {
      {{{"title", "Масло"}, {"intervalKm", -5000}}, "INVALID_INTERVAL"},
      {{{"title", "Масло"}, {"lastServiceAt", "2099-01-01"}}, "LAST_SERVICE_IN_FUTURE"},
      {{{"title", "Масло"}, {"lastServiceKm", 50000}, {"dueKm", 40000}}, "DUE_BEFORE_LAST_SERVICE"},
      {{{"title", "   "}}, "VALIDATION_ERROR"},
  };
  // Each bad body must be refused with 400 and its own code; a blank title fails plain validation.
  for (const Bad& b : bad) {
    Reply reply = st.call("POST", base + "/maintenance", b.body);
    EXPECT_EQ(reply.status, 400) << b.body;
    EXPECT_EQ(reply.json()["error"], b.error) << b.body;
  }
  Reply item = st.call("POST", base + "/maintenance",
                       {{"title", "Моторное масло"}, {"intervalKm", 10000}, {"intervalDays", nullptr},
                        {"lastServiceKm", 50000}, {"lastServiceAt", nullptr}, {"dueKm", nullptr}, {"dueAt", nullptr}});
  ASSERT_EQ(item.status, 201) << item.body;
  const json plan = item.json();
  const json& first = plan["maintenance"][0];
  // 50,000 plus the 10,000 interval gives the due mileage. The remaining distance equals the whole
  // interval, and percent is 0.
  EXPECT_EQ(first["dueKm"], 60000);
  EXPECT_EQ(first["kmRemaining"], 10000);
  EXPECT_EQ(first["percent"], 0);

  Reply rec = st.call("POST", base + "/recommendations",
                      {{"title", "Замена колодок"}, {"priority", "URGENT"}, {"estimatedRub", 4500}, {"partNumber", nullptr}});
  ASSERT_EQ(rec.status, 201) << rec.body;
  EXPECT_EQ(rec.json()["openRecommendations"], 1);
  std::string rec_id = rec.json()["recommendations"][0]["id"];
  Reply done = st.call("PATCH", base + "/recommendations/" + rec_id, {{"status", "DISMISSED"}});
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(done.json()["openRecommendations"], 0);
  // A dismissed recommendation is closed, so moving it to DONE is refused with 409.
  Reply again = st.call("PATCH", base + "/recommendations/" + rec_id, {{"status", "DONE"}});
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.json()["error"], "RECOMMENDATION_CLOSED");

  std::string item_id = first["id"];
  // Turning an item off keeps it in the profile, with active set to false.
  ASSERT_EQ(st.call("PATCH", base + "/maintenance/" + item_id, {{"active", false}}).status, 200);
  Reply profile = st.call("GET", base + "/profile");
  ASSERT_EQ(profile.status, 200);
  EXPECT_EQ(profile.json()["maintenance"][0]["active"], false);
  EXPECT_EQ(profile.json()["recommendations"][0]["status"], "DISMISSED");
  EXPECT_EQ(profile.json()["openRecommendations"], 0);
}

}  // namespace
}  // namespace crmapi::testing
