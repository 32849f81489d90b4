/*
 * Checks commission billing through the admin API and the partner cabinet: rates given in percent
 * are turned into basis points, and each station either has its own rate or inherits the global
 * one. A won repair that is marked DONE accrues a fee at the rate in force when it finishes, and
 * later rate changes leave earlier fees as they were. Payments are registered once per bank
 * reference, and the statement reports them. Every test uses the shared World with a fresh
 * OwnStation, and any test that changes the global rate sets it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "api/admin_billing.h"
#include "tests/admin_fixture.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// The parser takes only JSON numbers from 0 to 100 with at most two decimals. Strings and booleans
// are refused, and so is 5.555. It returns the rate in hundredths of a percent, so 12.34 becomes
// 1234 and 7.1 becomes 710.
TEST(CommissionRates, PerCentFromZeroToHundredWithTwoDecimals) {
  struct Case {
    json given;
    std::optional<api::RateBp> expected;
  } cases[] = {
      {-1, std::nullopt},   {100.001, std::nullopt}, {5.555, std::nullopt}, {"12", std::nullopt},
      {true, std::nullopt}, {12.34, 1234},           {0, 0},                {100, 10'000},
      {0.01, 1},            {99.99, 9999},           {7.1, 710},
  };
  for (const Case& c : cases) EXPECT_EQ(api::rate_from_percent(c.given), c.expected) << c.given;
  // The JSON form of a rate goes back to percent, and a whole percent is written without a
  // fraction, so 1000 is dumped as "10".
  EXPECT_EQ(api::rate_json(1234), 12.34);
  EXPECT_EQ(api::rate_json(1000).dump(), "10");
  // The fee is price × rate / 10000, rounded half up: 8000 × 1234 / 10000 = 987.2, which gives
  // 987. In the same way 45 × 1000 / 10000 = 4.5, which gives 5.
  EXPECT_EQ(api::commission_fee(8000, 1234), 987);  // 987.2
  EXPECT_EQ(api::commission_fee(50, 1000), 5);
  EXPECT_EQ(api::commission_fee(45, 1000), 5);  // 4.5 rounds up
}

TEST(AdminBilling, StationRatesAreCheckedAndNullInheritsTheGlobalRate) {
  AdminCaller admin;
  OwnStation station;
  const std::string query = "/admin/billing/commission?serviceId=" + station.id;
  // The global rate is read first. The shown value of a station that inherits is compared with it.
  json global = admin.call("GET", "/admin/billing/commission").json()["globalRate"];
  ASSERT_TRUE(global.is_number()) << global;

  struct Case {
    json rate;
    long status;
    json individual;  // what the station shows afterwards
  } cases[] = {
      {12.34, 200, 12.34}, {-1, 400, 12.34}, {100.001, 400, 12.34}, {5.555, 400, 12.34},
      {"7", 400, 12.34},   {0, 200, 0},      {nullptr, 200, nullptr},
  };
  for (const Case& c : cases) {
    Reply reply = admin.call("PUT", "/admin/billing/commission", {{"serviceId", station.id}, {"rate", c.rate}});
    EXPECT_EQ(reply.status, c.status) << c.rate << " " << reply.body;
    if (c.status == 400) {
      EXPECT_EQ(reply.json()["error"], "INVALID_RATE") << c.rate;
    }
    json shown = admin.call("GET", query).json();
    EXPECT_EQ(shown["individualRate"], c.individual) << c.rate;
    // The rate in force is the station's own rate. Only when that is null is it the global rate.
    EXPECT_EQ(shown["rateInForce"], c.individual.is_null() ? global : c.individual) << c.rate;
  }
  // A null rate means "inherit" only when a station is named. Without a serviceId the request is
  // refused, as an empty body is. An unknown station gives 404.
  EXPECT_EQ(admin.call("PUT", "/admin/billing/commission", {{"rate", nullptr}}).status, 400);
  EXPECT_EQ(admin.call("PUT", "/admin/billing/commission", json::object()).status, 400);
  EXPECT_EQ(admin.call("PUT", "/admin/billing/commission", {{"serviceId", core::new_uuid()}, {"rate", 5}}).status, 404);
  // None of the station updates above may touch the global rate.
  EXPECT_EQ(admin.call("GET", "/admin/billing/commission").json()["globalRate"], global);
}

// Finishing a won repair through the partner cabinet accrues the commission at the rate in force.
json finish_repair(const OwnStation& station, const std::string& token, std::int64_t price) {
  // The status goes IN_PROGRESS, then DONE. Each step must return 200 for the accrual to happen.
  std::string request = station.won_request(price);
  EXPECT_EQ(station.call(token, "PATCH", "/requests/" + request + "/status", {{"status", "IN_PROGRESS"}}).status, 200);
  EXPECT_EQ(station.call(token, "PATCH", "/requests/" + request + "/status", {{"status", "DONE"}}).status, 200);
  return station.call(token, "GET", "/partner/billing").json();
}

TEST(AdminBilling, AccrualsAndTheCabinetUseTheRateInForce) {
  AdminCaller admin;
  OwnStation station;
  std::string token = station.sign_in();
  json global = admin.call("GET", "/admin/billing/commission").json()["globalRate"];

  ASSERT_EQ(admin.call("PUT", "/admin/billing/commission", {{"serviceId", station.id}, {"rate", 12.34}}).status, 200);
  json billing = finish_repair(station, token, 8000);
  EXPECT_EQ(billing["rate"], 12.34);
  // 8000 at 12.34 % gives 987, as in the unit check of commission_fee.
  EXPECT_EQ(billing["accruals"][0]["feeRub"], 987);

  // Back to inheriting: the next repair is charged at the global rate, the first keeps its fee.
  ASSERT_EQ(admin.call("PUT", "/admin/billing/commission", {{"serviceId", station.id}, {"rate", nullptr}}).status, 200);
  ASSERT_EQ(admin.call("PUT", "/admin/billing/commission", {{"rate", 7.5}}).status, 200);
  billing = finish_repair(station, token, 10000);
  ASSERT_EQ(admin.call("PUT", "/admin/billing/commission", {{"rate", global}}).status, 200);
  EXPECT_EQ(billing["rate"], 7.5);
  // The second fee is 10000 × 750 / 10000 = 750, and the first fee keeps its 987, so 1737 has
  // accrued in all.
  EXPECT_EQ(billing["accruedRub"], 987 + 750);
  // Each accrual stores its own rate. Because the subquery sorts them, the concatenation is
  // expected to read "750,1234".
  EXPECT_EQ(station.scalar("SELECT GROUP_CONCAT(rate_bp) FROM (SELECT rate_bp FROM partner_accruals "
                           "WHERE station_id = ?1 ORDER BY rate_bp)"),
            "750,1234");

  Reply statement = admin.call("GET", "/admin/billing/statement/" + station.id);
  ASSERT_EQ(statement.status, 200);
  EXPECT_EQ(statement.json()["accruedRub"], 1737);
  EXPECT_EQ(statement.json()["paidRub"], 0);
  EXPECT_EQ(statement.json()["dueRub"], 1737);
}

TEST(AdminBilling, PaymentsAreWholeRoublesAboveZeroOncePerBankReference) {
  AdminCaller admin;
  OwnStation station;
  std::string token = station.sign_in();
  // The fee depends on whatever the global rate is, so the checks below work out what is due from
  // the accrued amount and do not use a fixed figure.
  finish_repair(station, token, 20000);  // 10 % or whatever is global: some debt to pay against
  const std::string reference = "ПП-" + core::new_uuid();
  auto pay = [&](json amount, const std::string& ref) {
    return admin.call("POST", "/admin/billing/payments",
                      {{"serviceId", station.id}, {"amountRub", amount}, {"externalRef", ref}, {"note", "Тест"},
                       {"paidAt", "2026-12-10T12:00:00Z"}});
  };
  // All cases share one reference. Amounts must be whole positive roubles given as numbers. The
  // first valid payment gets 201, and repeating it with the same reference gives 409.
  struct Case {
    json amount;
    long status;
    const char* error;
  } cases[] = {
      {0, 400, "INVALID_AMOUNT"},    {-3, 400, "INVALID_AMOUNT"}, {1500.5, 400, "INVALID_AMOUNT"},
      {"1500", 400, "INVALID_AMOUNT"}, {1500, 201, nullptr},     {1500, 409, "PAYMENT_ALREADY_REGISTERED"},
  };
  for (const Case& c : cases) {
    Reply reply = pay(c.amount, reference);
    EXPECT_EQ(reply.status, c.status) << c.amount << " " << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.json()["error"], c.error) << c.amount;
    }
  }
  EXPECT_EQ(pay(100, "ab").status, 400);  // a reference of fewer than 3 characters
  EXPECT_EQ(admin.call("POST", "/admin/billing/payments",
                       {{"serviceId", core::new_uuid()}, {"amountRub", 100}, {"externalRef", "ПП-нет-станции"}})
                .status,
            404);

  // Six registrations of one new reference at once: one payment.
  const std::string twice = "ПП-" + core::new_uuid();
  // The vector is sized before the threads start. Each thread writes only its own slot, and i is
  // captured by value.
  std::vector<long> statuses(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    threads.emplace_back([&, i] { statuses[i] = pay(200, twice).status; });
  }
  for (auto& t : threads) t.join();
  // Six concurrent registrations of one new reference must produce exactly one payment, and the
  // other five must conflict.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 5);

  json statement = admin.call("GET", "/admin/billing/statement/" + station.id).json();
  // 1500 + 200 = 1700, and the conflicting attempts added nothing.
  EXPECT_EQ(statement["paidRub"], 1700);
  // What is due never drops below zero. At a 5 % global rate, for example, 1000 has accrued, so
  // 1000 − 1700 is clamped to 0.
  EXPECT_EQ(statement["dueRub"], std::max<std::int64_t>(0, statement["accruedRub"].get<std::int64_t>() - 1700));
  // The two payments are the 1500 and the 200.
  ASSERT_EQ(statement["payments"].size(), 2u);
  EXPECT_EQ(station.call(token, "GET", "/partner/billing").json()["paidRub"], 1700);
}

}  // namespace
}  // namespace crmapi::testing
