/*
 * Tests the partner payroll and branch endpoints of the demo station over HTTP, seeding resources,
 * bookings and work orders straight into the database beforehand. Payroll tests fix a monthly
 * statement from a master's closed orders, then check adjustments, concurrent fixing and payouts
 * against the sum due. Branch tests walk a new branch through activation, resource and stock moves
 * and deactivation, and check that free slots follow its active flag. Each test builds a Station
 * fixture first; every other helper takes it for its database lease, token and client.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "api/moscow_dates.h"
#include "core/crypto.h"
#include "core/time.h"
#include "store/accounts.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Base paths of the payroll and branch APIs; the tests append ids and sub-resources to them.
const std::string kPayroll = "/partner/native-crm/payroll";
const std::string kBranches = "/partner/native-crm/branches";

// Parses an ISO 8601 text with its own offset, such as +03:00, into the instant that booking()
// stores as starts_at.
std::int64_t moscow(const std::string& text) { return *core::parse_iso8601(text); }

// Fixture on the shared demo station, logged in as its owner. The members are initialised in
// declaration order, so world must stay first because the three after it read from it.
struct Station {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  Client client = world.client();
  std::string station = world.demo().station_id;

  // Sends the JSON body with the owner's bearer token, for methods and bodies that client.get
  // cannot carry.
  Reply send(const std::string& method, const std::string& path, const json& body) const {
    return client.send(method, path, body.dump(), {"Content-Type: application/json", "Authorization: Bearer " + token});
  }
  // Inserts an active resource row directly, skipping the API's checks, and returns its id. The
  // name is the kind plus the first four characters of the id, which keeps names apart across
  // tests.
  std::string resource(const char* kind, const std::optional<std::string>& branch = std::nullopt) {
    std::string id = core::new_uuid();
    auto lease = world.db().lease();
    lease->prepare("INSERT INTO resources (id, station_id, branch_id, name, kind, active, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6)")
        .bind(1, id).bind(2, station).bind(3, branch).bind(4, std::string(kind) + " " + id.substr(0, 4)).bind(5, kind)
        .bind(6, core::now_ms()).run();
    return id;
  }
  // A booking of the resource (as bay, or as master on another bay) with a work order in `status`.
  std::string booking(const std::string& bay, const std::optional<std::string>& master, std::int64_t starts,
                      const char* order_status = nullptr, std::int64_t works_rub = 0) {
    // Every appointment is CONFIRMED and lasts 30 minutes (1 800 000 ms after starts).
    auto lease = world.db().lease();
    std::string appointment = core::new_uuid();
    lease->prepare("INSERT INTO appointments (id, station_id, resource_id, master_id, starts_at, ends_at, status, created_at, updated_at) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'CONFIRMED', ?7, ?7)")
        .bind(1, appointment).bind(2, station).bind(3, bay).bind(4, master).bind(5, starts).bind(6, starts + 1800 * 1000)
        .bind(7, core::now_ms()).run();
    // Without an order status only the appointment exists, and its id is returned; otherwise the
    // work order id is returned.
    if (!order_status) return appointment;
    std::string order = core::new_uuid();
    // Takes the station's next order number by raising its counter; step fetches the RETURNING row
    // so the value can be read before run finishes the statement.
    auto number = lease->prepare("UPDATE stations SET next_order_number = next_order_number + 1 WHERE id = ?1 RETURNING next_order_number");
    number.bind(1, station);
    number.step();
    std::int64_t n = number.integer(0);
    number.run();
    // The order's created_at is the visit's start, not the current time.
    lease->prepare("INSERT INTO work_orders (id, station_id, number, appointment_id, status, created_at, updated_at) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)")
        .bind(1, order).bind(2, station).bind(3, n).bind(4, appointment).bind(5, order_status).bind(6, starts).run();
    // Each order gets one WORK line priced works_rub and one PART line priced 5000; the payroll
    // expectations count only the work line.
    lease->prepare("INSERT INTO work_order_lines (id, station_id, order_id, kind, title, quantity, price_rub, created_at) "
                   "VALUES (?1, ?2, ?3, 'WORK', 'Работа', 1, ?4, ?5), (?6, ?2, ?3, 'PART', 'Деталь', 1, 5000, ?5)")
        .bind(1, core::new_uuid()).bind(2, station).bind(3, order).bind(4, works_rub).bind(5, starts)
        .bind(6, core::new_uuid()).run();
    return order;
  }
};

// A mechanic of the demo station bound to a master of his own.
struct Master {
  std::string resource;
  std::string staff;
};

// Creates a MASTER resource, a user with a random +7998 phone, and a MECHANIC invitation bound to
// that resource, and keeps the staff id.
Master new_master(Station& s) {
  Master m{s.resource("MASTER"), {}};
  auto lease = s.world.db().lease();
  // The suffix lies in 1 000 000..9 999 998, so the phone always has seven digits after +7998.
  std::string phone = "+7998" + std::to_string(1000000 + core::random_below(8999999));
  EXPECT_TRUE(store::create_user(*lease, {phone, "Мастер", "CLIENT", core::new_password()}));
  auto staff = store::invite_employee(*lease, s.station, phone, "MECHANIC", m.resource);
  EXPECT_TRUE(staff);
  m.staff = *staff;
  return m;
}

// Returns the staff member's statement from the period listing, or JSON null when none is listed.
json statement_of(const Station& s, const std::string& staff, const std::string& period) {
  json answer = s.client.get(kPayroll + "?period=" + period, s.token).json();
  for (const json& st : answer["statements"]) {
    if (st["staffId"] == staff) return st;
  }
  return nullptr;
}

// Each case adds one booking on the same bay; only the first two should reach the statement.
TEST(Payroll, StatementCountsClosedOrdersOfTheMastersVisitsInTheMoscowMonth) {
  Station s;
  Master m = new_master(s);
  Master other = new_master(s);
  std::string bay = s.resource("POST");
  struct Case {
    const char* what;
    std::string master;
    std::string starts;
    const char* status;
    std::int64_t works;
    // Marks whether the case should count; the assertions below encode the result as sums, not by
    // reading this flag.
    bool counted;
  } cases[] = {
      {"closed in the month", m.resource, "2026-10-05T10:00:00+03:00", "CLOSED", 10000, true},
      {"23:30 Moscow on the last day", m.resource, "2026-10-31T23:30:00+03:00", "CLOSED", 3000, true},
      {"00:30 Moscow on the next month's first day", m.resource, "2026-11-01T00:30:00+03:00", "CLOSED", 7000, false},
      {"still open", m.resource, "2026-10-10T10:00:00+03:00", "READY", 9000, false},
      {"cancelled", m.resource, "2026-10-11T10:00:00+03:00", "CANCELLED", 9000, false},
      {"another master", other.resource, "2026-10-12T10:00:00+03:00", "CLOSED", 9000, false},
  };
  // 00:30 Moscow on 1 November is 21:30 UTC on 31 October, so excluding it shows the month is cut
  // on Moscow time, not UTC.
  for (const Case& c : cases) s.booking(bay, c.master, moscow(c.starts), c.status, c.works);

  // Fixing is refused before the master has a rule.
  EXPECT_EQ(s.send("POST", kPayroll + "/statements", {{"staffId", m.staff}, {"period", "2026-10"}}).json()["error"],
            "PAYROLL_RULE_REQUIRED");
  // percentBps is in hundredths of a percent: 1250 is 12.5 %.
  ASSERT_EQ(s.send("PUT", kPayroll + "/rules/" + m.staff, {{"percentBps", 1250}, {"perOrderRub", 300}}).status, 200);
  ASSERT_EQ(s.send("POST", kPayroll + "/adjustments",
                   {{"staffId", m.staff}, {"period", "2026-10"}, {"amountRub", -500}, {"reason", "Аванс"}, {"token", core::new_uuid()}})
                .status, 201);
  Reply fixed = s.send("POST", kPayroll + "/statements", {{"staffId", m.staff}, {"period", "2026-10"}});
  ASSERT_EQ(fixed.status, 201) << fixed.body;
  json st = statement_of(s, m.staff, "2026-10");
  // 12.5 % of 10 000 and 3 000 works (1 250 + 375) plus 300 per order, then the −500 adjustment.
  EXPECT_EQ(st["orderCount"], 2);
  EXPECT_EQ(st["workRub"], 1250 + 375 + 600);
  EXPECT_EQ(st["adjustmentRub"], -500);
  EXPECT_EQ(st["accruedRub"], 1250 + 375 + 600 - 500);

  // The tariff changes later leave the fixed statement alone; the month is closed for adjustments.
  ASSERT_EQ(s.send("PUT", kPayroll + "/rules/" + m.staff, {{"percentBps", 5000}, {"perOrderRub", 0}}).status, 200);
  EXPECT_EQ(statement_of(s, m.staff, "2026-10")["accruedRub"], 1725);
  EXPECT_EQ(s.send("POST", kPayroll + "/adjustments",
                   {{"staffId", m.staff}, {"period", "2026-10"}, {"amountRub", 100}, {"reason", ""}, {"token", core::new_uuid()}})
                .json()["error"],
            "STATEMENT_ALREADY_FIXED");
}

// Tariff: 10 % of 8 000 is 800, plus 200 for the single order, so 1 000 is due.
TEST(Payroll, ConcurrentFixingMakesOneStatementAndPayoutsStayWithinWhatIsDue) {
  Station s;
  Master m = new_master(s);
  std::string bay = s.resource("POST");
  s.booking(bay, m.resource, moscow("2026-09-15T12:00:00+03:00"), "CLOSED", 8000);
  ASSERT_EQ(s.send("PUT", kPayroll + "/rules/" + m.staff, {{"percentBps", 1000}, {"perOrderRub", 200}}).status, 200);
  std::atomic<int> created{0};
  std::vector<std::thread> threads;
  // Four threads, each with its own client, fix the same month at once; exactly one may get 201
  // and the rest must get STATEMENT_ALREADY_FIXED.
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      Reply reply = s.world.client().send("POST", kPayroll + "/statements",
                                          json{{"staffId", m.staff}, {"period", "2026-09"}}.dump(),
                                          {"Content-Type: application/json", "Authorization: Bearer " + s.token});
      if (reply.status == 201) ++created;
      else EXPECT_EQ(reply.json()["error"], "STATEMENT_ALREADY_FIXED") << reply.body;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(created.load(), 1);
  json st = statement_of(s, m.staff, "2026-09");
  ASSERT_EQ(st["accruedRub"], 1000);
  std::string path = kPayroll + "/statements/" + st["id"].get<std::string>() + "/payouts";

  // Sending the same body and token again is answered as a repeat instead of a second payout.
  json first = {{"amountRub", 600}, {"method", "CASH"}, {"token", core::new_uuid()}};
  ASSERT_EQ(s.send("POST", path, first).status, 201);
  EXPECT_EQ(s.send("POST", path, first).json()["repeated"], true);
  struct Case {
    json body;
    long status;
    std::string error;
  } refused[] = {
      {{{"amountRub", 401}, {"method", "BANK"}, {"token", core::new_uuid()}}, 409, "PAYOUT_EXCEEDS_DUE"},
      {{{"amountRub", 0}, {"method", "BANK"}, {"token", core::new_uuid()}}, 400, "VALIDATION_ERROR"},
      {{{"amountRub", 10}, {"method", "CARD"}, {"token", core::new_uuid()}}, 400, "VALIDATION_ERROR"},
      {{{"amountRub", 700}, {"method", "CASH"}, {"token", first["token"]}}, 409, "TOKEN_REUSED"},
  };
  for (const Case& c : refused) {
    Reply reply = s.send("POST", path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.body.dump();
    EXPECT_EQ(reply.json()["error"], c.error) << c.body.dump();
  }
  // Exactly the remaining 400 is accepted, and the listing then holds two payouts because the
  // repeat added none.
  ASSERT_EQ(s.send("POST", path, {{"amountRub", 400}, {"method", "BANK"}, {"token", core::new_uuid()}}).status, 201);
  EXPECT_EQ(statement_of(s, m.staff, "2026-09")["payouts"].size(), 2u);
  EXPECT_EQ(s.client.get(kPayroll + "?period=2026-13", s.token).json()["error"], "INVALID_PERIOD");
}

TEST(Branches, CreateActivateSwitchOffMoveAndAttachFollowTheRules) {
  Station s;
  // A new branch is created inactive, as the check after row() shows.
  Reply created = s.send("POST", kBranches, {{"name", "Филиал " + core::new_uuid().substr(0, 6)}, {"city", "Москва"},
                                             {"address", "Ленина, 1"}, {"phone", "+74950000000"}});
  ASSERT_EQ(created.status, 201) << created.body;
  std::string branch = created.json()["id"];
  // The primary branch is the station's row with is_main = 1.
  std::string primary = scalar_text(s.world.db(), "SELECT id FROM branches WHERE station_id = ?1 AND is_main = 1", s.station);
  // Reads a branch from the listing by id, or JSON null when it is absent.
  auto row = [&](const std::string& id) {
    json answer = s.client.get(kBranches, s.token).json();
    for (const json& b : answer["branches"]) {
      if (b["id"] == id) return b;
    }
    return json(nullptr);
  };
  EXPECT_EQ(row(branch)["active"], false);

  // A post and a master on the primary branch share a booking five days ahead, so neither may be
  // moved.
  std::string moved_post = s.resource("POST", primary);
  std::string busy_master = s.resource("MASTER", primary);
  s.booking(moved_post, busy_master, core::now_ms() + 5 * core::kDayMs);
  std::string item = core::new_uuid();
  std::string stocked = core::new_uuid();
  {
    auto lease = s.world.db().lease();
    // One stock card with nothing on hand and one holding a unit.
    for (const auto& [id, on_hand] : {std::pair{item, 0.0}, std::pair{stocked, 1.0}}) {
      lease->prepare("INSERT INTO stock_items (id, station_id, sku, title, unit, on_hand, created_at, updated_at) "
                     "VALUES (?1, ?2, ?3, 'Фильтр', 'шт', ?4, ?5, ?5)")
          .bind(1, id).bind(2, s.station).bind(3, "B-" + id.substr(0, 8)).bind(4, on_hand).bind(5, core::now_ms()).run();
    }
  }
  struct Step {
    const char* what;
    std::string method;
    std::string path;
    json body;
    long status;
    std::string error;
  } steps[] = {
      {"no work post yet", "PATCH", kBranches + "/" + branch, {{"active", true}}, 409, "BRANCH_NEEDS_WORK_POST"},
      {"the primary stays on", "PATCH", kBranches + "/" + primary, {{"active", false}}, 409, "PRIMARY_BRANCH_ALWAYS_ACTIVE"},
      {"a booked bay stays", "POST", kBranches + "/" + branch + "/resources/" + moved_post, json::object(), 409,
       "RESOURCE_HAS_FUTURE_BOOKINGS"},
      {"a booked master stays", "POST", kBranches + "/" + branch + "/resources/" + busy_master, json::object(), 409,
       "RESOURCE_HAS_FUTURE_BOOKINGS"},
      {"a card with stock stays", "POST", kBranches + "/" + branch + "/stock/" + stocked, json::object(), 409, "STOCK_ITEM_NOT_EMPTY"},
      {"an empty card moves", "POST", kBranches + "/" + branch + "/stock/" + item, json::object(), 200, ""},
      {"a post of the branch", "POST", "/partner/native-crm/resources", {{"name", "Пост Ф"}, {"kind", "POST"}, {"branchId", branch}}, 201, ""},
      {"now it switches on", "PATCH", kBranches + "/" + branch, {{"active", true}}, 200, ""},
  };
  for (const Step& step : steps) {
    Reply reply = s.send(step.method, step.path, step.body);
    EXPECT_EQ(reply.status, step.status) << step.what << ": " << reply.body;
    if (!step.error.empty()) {
      EXPECT_EQ(reply.json()["error"], step.error) << step.what;
    }
  }
  json shown = row(branch);
  EXPECT_EQ(shown["active"], true);
  // The only resource is the post created through the API, and the only stock card is the empty
  // one that moved.
  EXPECT_EQ(shown["resources"], 1);
  EXPECT_EQ(shown["stockItems"], 1);
  EXPECT_EQ(shown["city"], "Москва");

  // A booking on the branch's post keeps it on.
  std::string post = scalar_text(s.world.db(), "SELECT id FROM resources WHERE branch_id = ?1", branch);
  // A booking without a master, three days ahead, on the branch's own post.
  s.booking(post, std::nullopt, core::now_ms() + 3 * core::kDayMs);
  EXPECT_EQ(s.send("PATCH", kBranches + "/" + branch, {{"active", false}}).json()["error"], "FUTURE_BOOKINGS_EXIST");
}

// The new branch starts inactive, so its post is missing from the slots; activation needs no
// API-created post because s.resource already put one on the branch.
TEST(Branches, FreeSlotsSkipBaysOfASwitchedOffBranch) {
  Station s;
  Reply created = s.send("POST", kBranches, {{"name", "Слоты " + core::new_uuid().substr(0, 6)}});
  std::string branch = created.json()["id"];
  std::string post = s.resource("POST", branch);
  // Collects the resource ids of every offered slot and reports whether the branch's post is among
  // them.
  auto offered = [&] {
    std::set<std::string> bays;
    json answer = s.client.get("/native-crm/slots", s.token).json();
    for (const json& slot : answer["items"]) bays.insert(slot["resourceId"].get<std::string>());
    return bays.count(post) > 0;
  };
  EXPECT_FALSE(offered());
  ASSERT_EQ(s.send("PATCH", kBranches + "/" + branch, {{"active", true}}).status, 200);
  EXPECT_TRUE(offered());
}

}  // namespace
}  // namespace crmapi::testing
