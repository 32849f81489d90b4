/*
 * Checks the money figures the partner CRM reports against a station whose orders, payments and
 * rent expense are seeded with hand-worked totals: the finance dashboard, the main dashboard, the
 * operations and works reports, expense recording and a bay's load percentage. MoneyStation::make
 * writes the rows straight into the database under one lease, then signs the owner in and posts
 * the expense through the HTTP API. station() builds one such station lazily, and several tests
 * share it. Most of those tests only read, so its figures stay as seeded. The expense tests
 * compare row counts taken before and after their requests.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <tuple>

#include "api/post_load.h"
#include "core/crypto.h"
#include "core/time.h"
#include "store/accounts.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Times are milliseconds, so kMinute is 60000 and kHour 3600000; every seeded time below is an
// offset from a Moscow day start.
constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;

// A small station of its own with figures worked out by hand:
// - order A, created yesterday 14:50 and closed yesterday 16:00 (Moscow), master M on bay 1: a diagnostic
//   work 1500, two filters at 500 (cost 300 each), one spark plug at 400 with no known cost, discount 100:
//   total 2800, known part cost 600, 1 part unit without cost. Paid 1800 yesterday at 23:30 and 1000
//   today at 00:30; 200 refunded today at 00:40: net 2600, due 200.
// - order B, open, created today 00:10 on bay 1: a brake pad work 2000.
// - an expense of 5000 for rent, recorded for yesterday.
struct MoneyStation {
  std::string station_id;
  std::string token;
  std::string branch;
  std::string bay;
  std::string master;
  // Start of the current Moscow day by the clock at construction; yesterday is exactly one day
  // earlier, and both anchor every seeded timestamp.
  std::int64_t today = core::moscow_day_start(core::now_ms());
  std::int64_t yesterday = today - core::kDayMs;

  // Sends a request with the owner's bearer token; a null body becomes an empty string so GETs
  // carry no payload, anything else is serialised with dump.
  Reply call(const std::string& method, const std::string& path, const json& body = nullptr) const {
    return World::get().client().send(method, path, body.is_null() ? std::string() : body.dump(),
                                      {"Authorization: Bearer " + token, "Content-Type: application/json"});
  }
  // A non-200 status is recorded as a failure with path and body, but the reply is still parsed
  // and returned so later expectations report their own mismatches.
  json get(const std::string& path) const {
    Reply reply = call("GET", path);
    EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
    return reply.json();
  }
  // Formats an instant as its Moscow calendar day, the text the API takes in from/to and returns
  // in daily rows.
  std::string day(std::int64_t at) const { return core::moscow_day_text(at); }

  // Builds a fresh approved station for the given owner phone: user, station, its branch, one bay,
  // one master, one customer, orders A and B with lines and payments, then the rent expense via
  // the API. A failed store call or a non-201 expense reply throws.
  static MoneyStation make(const std::string& owner_phone) {
    World& world = World::get();
    seed::Credential owner{owner_phone, core::new_password(), "Владелец", ""};
    MoneyStation s;
    {
    // All direct inserts share this one lease; the enclosing block ends it before the owner signs
    // in and the HTTP calls start.
    auto lease = world.db().lease();
    auto& db = *lease;
    auto user = store::create_user(db, {owner.phone, owner.name, "SERVICE", owner.password});
    if (!user) throw std::runtime_error(user.error());
    auto station = store::create_station(db, owner.phone, "Касса и отчёты", "APPROVED");
    if (!station) throw std::runtime_error(station.error());
    s.station_id = *station;
    // Station creation leaves a branch behind; its id is read back so the resources below can be
    // attached to it.
    auto branch = db.prepare("SELECT id FROM branches WHERE station_id = ?1");
    branch.bind(1, s.station_id);
    branch.step();
    s.branch = branch.text(0);
    branch.run();
    // Inserts a resource of the given kind on the station's branch and returns the new id; the bay
    // is a POST, the master a MASTER.
    auto resource = [&](const char* name, const char* kind) {
      std::string id = core::new_uuid();
      db.prepare("INSERT INTO resources (id, station_id, branch_id, name, kind, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 0)")
          .bind(1, id).bind(2, s.station_id).bind(3, s.branch).bind(4, name).bind(5, kind).run();
      return id;
    };
    s.bay = resource("Пост 1", "POST");
    s.master = resource("Мастер М", "MASTER");
    std::string customer = core::new_uuid();
    db.prepare("INSERT INTO customers (id, station_id, name, created_at) VALUES (?1, ?2, 'Клиент К', 0)")
        .bind(1, customer).bind(2, s.station_id).run();

    // Writes an appointment on the bay with the master, one hour long from starts, and a work
    // order for it created ten minutes before starts: order A starting yesterday 15:00 is created
    // at 14:50, order B starting today 00:20 at 00:10. closed is stored as closed_at.
    auto order = [&](std::int64_t starts, const char* status, std::optional<std::int64_t> closed, std::int64_t discount) {
      std::string appointment = core::new_uuid();
      db.prepare(
            "INSERT INTO appointments (id, station_id, resource_id, master_id, customer_id, starts_at, ends_at, status, "
            "client_name, car_label, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'DONE', 'Клиент К', "
            "'Lada Vesta', ?6, ?6)")
          .bind(1, appointment).bind(2, s.station_id).bind(3, s.bay).bind(4, s.master).bind(5, customer)
          .bind(6, starts).bind(7, starts + kHour).run();
      std::string id = core::new_uuid();
      // A function-local static, so order numbers keep rising across every station built in one
      // process instead of restarting at 1.
      static std::int64_t number = 1;
      db.prepare(
            "INSERT INTO work_orders (id, station_id, number, appointment_id, status, discount_rub, created_at, "
            "updated_at, closed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, ?8)")
          .bind(1, id).bind(2, s.station_id).bind(3, number++).bind(4, appointment).bind(5, status).bind(6, discount)
          .bind(7, starts - 10 * kMinute).bind(8, closed).run();
      return id;
    };
    // Adds an order line; price and cost are per unit and quantity multiplies them, so two filters
    // bill 1000 with 600 known cost. A cost of 0 is how a part without known cost is seeded.
    auto line = [&](const std::string& order_id, const char* kind, const char* title, double quantity,
                    std::int64_t price, std::int64_t cost) {
      db.prepare(
            "INSERT INTO work_order_lines (id, station_id, order_id, kind, title, quantity, price_rub, cost_rub, "
            "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0)")
          .bind(1, core::new_uuid()).bind(2, s.station_id).bind(3, order_id).bind(4, kind).bind(5, title)
          .bind(6, quantity).bind(7, price).bind(8, cost).run();
    };
    // Stores the payment row and keeps work_orders.paid_rub in step, subtracting refunds: order A
    // ends at 1800 + 1000 - 200 = 2600 paid against 2800 billed, so 200 is due.
    auto pay = [&](const std::string& order_id, const char* kind, std::int64_t amount, std::int64_t at) {
      db.prepare(
            "INSERT INTO work_order_payments (id, station_id, order_id, kind, amount_rub, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
          .bind(1, core::new_uuid()).bind(2, s.station_id).bind(3, order_id).bind(4, kind).bind(5, amount)
          .bind(6, at).run();
      std::int64_t signed_amount = std::string_view(kind) == "REFUND" ? -amount : amount;
      db.prepare("UPDATE work_orders SET paid_rub = paid_rub + ?2 WHERE id = ?1").bind(1, order_id)
          .bind(2, signed_amount).run();
    };
    // Order A closes yesterday 16:00 with a discount of 100: 1500 + 2 × 500 + 400 - 100 = 2800.
    std::string a = order(s.yesterday + 15 * kHour, "CLOSED", s.yesterday + 16 * kHour, 100);
    line(a, "WORK", "Компьютерная диагностика", 1, 1500, 0);
    line(a, "PART", "Фильтр масляный", 2, 500, 300);
    line(a, "PART", "Свеча зажигания", 1, 400, 0);
    // The 23:30 payment falls on yesterday's Moscow day and the later two on today's, which the
    // midnight checks rely on.
    pay(a, "PAYMENT", 1800, s.yesterday + 23 * kHour + 30 * kMinute);
    pay(a, "PAYMENT", 1000, s.today + 30 * kMinute);
    pay(a, "REFUND", 200, s.today + 40 * kMinute);
    // Order B stays open with no closed time and no payments, so its whole 2000 is due.
    std::string b = order(s.today + 20 * kMinute, "OPEN", std::nullopt, 0);
    line(b, "WORK", "Замена тормозных колодок", 1, 2000, 0);
    }
    s.token = world.login(owner);
    // The rent goes through the endpoint so it is stored as the API stores expenses; a new uuid
    // token makes it a first, non-repeated request.
    Reply expense = s.call("POST", "/partner/native-crm/finance/expenses",
                           {{"token", core::new_uuid()}, {"category", "RENT"}, {"amountRub", 5000},
                            {"date", s.day(s.yesterday)}, {"note", "Аренда бокса"}});
    if (expense.status != 201) throw std::runtime_error("expense: " + expense.body);
    return s;
  }

  // Builds the finance dashboard query for whole Moscow days with every category and source; extra
  // is appended unchanged.
  std::string finance(std::int64_t from, std::int64_t to, const std::string& extra = {}) const {
    return "/partner/native-crm/finance/dashboard?from=" + day(from) + "&to=" + day(to) +
           "&category=ALL&source=ALL" + extra;
  }
};

// Built on the first call and reused by every later caller, so tests that add rows to it must
// measure changes rather than absolute counts.
const MoneyStation& station() {
  static const MoneyStation s = MoneyStation::make("+79997300001");
  return s;
}

// Only order A closed yesterday, so 2800 is billed over one order. Profit is 2800 minus 600 known
// part cost minus 5000 rent; the costless plug makes it incomplete. Only the diagnostic work shows
// by service, and the 600 part cost is listed as a PARTS_COST expense beside the rent.
TEST(Money, FinanceFiguresOfOneClosedDay) {
  const MoneyStation& s = station();
  json body = s.get(s.finance(s.yesterday, s.yesterday));
  EXPECT_EQ(body["period"], (json{{"from", s.day(s.yesterday)}, {"to", s.day(s.yesterday)}}));
  const json& k = body["kpis"];
  EXPECT_EQ(k["billedRub"], 2800);
  EXPECT_EQ(k["closedOrders"], 1);
  EXPECT_EQ(k["averageOrderRub"], 2800);
  EXPECT_EQ(k["dueRub"], 200);
  EXPECT_EQ(k["unknownPartQty"], 1);
  EXPECT_EQ(k["profitIncomplete"], true);
  EXPECT_EQ(k["estimatedProfitRub"], 2800 - 600 - 5000);
  EXPECT_EQ(k["identifiedCustomers"], 1);
  EXPECT_EQ(k["returningCustomers"], 0);
  EXPECT_EQ(k["returningPercent"], 0);
  EXPECT_EQ(body["daily"], (json::array({{{"date", s.day(s.yesterday)}, {"revenueRub", 2800}, {"orders", 1}}})));
  EXPECT_EQ(body["byService"], (json::array({{{"code", "DIAGNOSTICS"}, {"amountRub", 1500}}})));
  EXPECT_EQ(body["expenses"], (json::array({{{"category", "RENT"}, {"amountRub", 5000}},
                                            {{"category", "PARTS_COST"}, {"amountRub", 600}}})));
  ASSERT_EQ(body["byBranch"].size(), 1u);
  EXPECT_EQ(body["byBranch"][0]["revenueRub"], 2800);
  EXPECT_TRUE(body["byBranch"][0]["grossMarginRub"].is_null());  // a part without cost
  EXPECT_FALSE(body["notes"]["capped"].get<bool>());
  EXPECT_FALSE(body["notes"]["revenue"].get<std::string>().empty());

  // The 23:30 payment belongs to yesterday; the 00:30 one and the refund to today.
  std::vector<std::int64_t> amounts;
  // Journal amounts are signed, so the rent appears as -5000; of the three payments only the 1800
  // falls on this day.
  for (const json& t : body["transactions"]) amounts.push_back(t["amountRub"].get<std::int64_t>());
  EXPECT_EQ(amounts, (std::vector<std::int64_t>{1800, -5000}));
}

// Today holds the 00:30 payment and the 00:40 refund, listed newest first, and no order closes
// today, so billed is 0 and the estimated profit comes back null.
TEST(Money, JournalIsSignedAndMidnightPaymentsFallOnTheirMoscowDay) {
  const MoneyStation& s = station();
  json body = s.get(s.finance(s.today, s.today));
  ASSERT_EQ(body["transactions"].size(), 2u);
  EXPECT_EQ(body["transactions"][0]["kind"], "REFUND");
  EXPECT_EQ(body["transactions"][0]["amountRub"], -200);
  EXPECT_EQ(body["transactions"][1]["kind"], "PAYMENT");
  EXPECT_EQ(body["transactions"][1]["amountRub"], 1000);
  // Comparing up to minutes requires the time in Moscow local form on today's date, not a UTC time
  // on the previous day.
  EXPECT_EQ(body["transactions"][1]["at"].get<std::string>().substr(0, 16), s.day(s.today) + "T00:30");
  EXPECT_EQ(body["kpis"]["billedRub"], 0);  // order B is not closed
  EXPECT_TRUE(body["kpis"]["estimatedProfitRub"].is_null());
}

// The main dashboard sums payments by day: today 1000 - 200 = 800, yesterday 1800, a change of
// (800 - 1800) / 1800 = -55.6%, reported as -56. Its daily billed figure includes open order B's
// 2000 today, unlike the finance dashboard.
TEST(Money, DashboardSeesTheSamePaymentsAsTheJournal) {
  const MoneyStation& s = station();
  json body = s.get("/partner/native-crm/dashboard?days=7");
  const json& k = body["kpis"];
  EXPECT_EQ(k["paidTodayRub"], 800);
  EXPECT_EQ(k["paidYesterdayRub"], 1800);
  EXPECT_EQ(k["paidDeltaPercent"], -56);
  EXPECT_EQ(k["activeOrders"], 1);
  const json& daily = body["revenue"]["daily"];
  // The seven daily rows run oldest first, so index 6 is today and index 5 yesterday.
  ASSERT_EQ(daily.size(), 7u);
  EXPECT_EQ(daily[6], (json{{"day", s.day(s.today)}, {"paidRub", 800}, {"billedRub", 2000}}));
  EXPECT_EQ(daily[5], (json{{"day", s.day(s.yesterday)}, {"paidRub", 1800}, {"billedRub", 2800}}));
  EXPECT_EQ(body["orders"]["totalActive"], 1);
  EXPECT_EQ(body["orders"]["items"][0]["dueRub"], 2000);
  EXPECT_EQ(body["orders"]["items"][0]["master"], "Мастер М");
  EXPECT_EQ(body["service"]["name"], "Касса и отчёты");
  EXPECT_EQ(body["branches"].size(), 1u);

  // Finance over both days sums to what the dashboard received on them.
  json finance = s.get(s.finance(s.yesterday, s.today));
  // Summing every non-expense journal row over both days gives 1800 + 1000 - 200, the dashboard's
  // two paid figures together.
  std::int64_t payments = 0;
  for (const json& t : finance["transactions"]) {
    if (t["kind"] != "EXPENSE") payments += t["amountRub"].get<std::int64_t>();
  }
  EXPECT_EQ(payments, 800 + 1800);
}

// The master has both orders: 2800 + 2000 = 4800 revenue over 2 orders averages 2400, with only
// order A closed; both appointments sit on the one bay.
TEST(Money, ReportsCountTheSameOrders) {
  const MoneyStation& s = station();
  json ops = s.get("/partner/native-crm/reports/operations?days=7");
  EXPECT_EQ(ops["kpi"]["closed"], 1);
  ASSERT_EQ(ops["daily"].size(), 7u);
  EXPECT_EQ(ops["daily"][5], (json{{"day", s.day(s.yesterday)}, {"created", 1}, {"closed", 1}}));
  EXPECT_EQ(ops["daily"][6], (json{{"day", s.day(s.today)}, {"created", 1}, {"closed", 0}}));
  ASSERT_EQ(ops["masters"].size(), 1u);
  EXPECT_EQ(ops["masters"][0]["orders"], 2);
  EXPECT_EQ(ops["masters"][0]["closed"], 1);
  EXPECT_EQ(ops["masters"][0]["revenueRub"], 4800);
  EXPECT_EQ(ops["masters"][0]["averageRub"], 2400);
  EXPECT_EQ(ops["posts"][0]["appointments"], 2);

  // The work filter is percent-encoded UTF-8 and matches only the brake pad work; without it two
  // top works come back.
  json summary = s.get("/partner/native-crm/reports?days=7&work=%D0%BA%D0%BE%D0%BB%D0%BE%D0%B4");  // "колод"
  ASSERT_EQ(summary["topWorks"].size(), 1u);
  EXPECT_EQ(summary["topWorks"][0], (json{{"title", "Замена тормозных колодок"}, {"quantity", 1}, {"amountRub", 2000}}));
  EXPECT_EQ(s.get("/partner/native-crm/reports?days=7")["topWorks"].size(), 2u);

  // A category narrows the orders by their works.
  for (auto [category, closed] : {std::pair{"CHASSIS", 0}, std::pair{"DIAGNOSTICS", 1}}) {
    json narrowed = s.get("/partner/native-crm/finance/dashboard?from=" + s.day(s.yesterday) + "&to=" + s.day(s.today) +
                          "&category=" + category + "&source=ALL");
    EXPECT_EQ(narrowed["kpis"]["closedOrders"], closed) << category;
  }
}

// Each query must be refused with 400 and its error code: a reversed period, an impossible or
// non-date day, unknown category, source, branch or master, a range too long, and days values
// other than the 7, 14 and 30 accepted elsewhere in this file.
TEST(Money, BadQueriesAreRefusedWithACode) {
  const MoneyStation& s = station();
  const std::string y = s.day(s.yesterday);
  const std::string t = s.day(s.today);
  const std::string base = "/partner/native-crm/finance/dashboard?";
  struct Case {
    std::string path;
    const char* code;
  };
  // The bay's id is a real resource of the station but not a master, so as masterId it is refused
  // as unknown.
  const std::vector<Case> cases = {
      {base + "from=" + t + "&to=" + y, "INVALID_PERIOD"},
      {base + "from=2026-02-30&to=" + t, "INVALID_DATE"},
      {base + "from=yesterday&to=" + t, "INVALID_DATE"},
      {base + "from=" + y + "&to=" + t + "&category=BODY", "UNKNOWN_CATEGORY"},
      {base + "from=" + y + "&to=" + t + "&source=RADIO", "UNKNOWN_SOURCE"},
      {base + "from=" + y + "&to=" + t + "&branchId=nope", "UNKNOWN_BRANCH"},
      {base + "from=" + y + "&to=" + t + "&masterId=" + s.bay, "UNKNOWN_MASTER"},
      {base + "from=2020-01-01&to=" + t, "PERIOD_TOO_LONG"},
      {"/partner/native-crm/dashboard?days=5", "INVALID_PERIOD"},
      {"/partner/native-crm/dashboard?days=14&branchId=nope", "UNKNOWN_BRANCH"},
      {"/partner/native-crm/reports?days=8", "INVALID_PERIOD"},
      {"/partner/native-crm/reports/operations?days=30&source=RADIO", "UNKNOWN_SOURCE"},
  };
  for (const Case& c : cases) {
    Reply reply = s.call("GET", c.path);
    EXPECT_EQ(reply.status, 400) << c.path;
    // value falls back to an empty string when the reply has no error field, so a missing code
    // fails the comparison rather than throwing.
    EXPECT_EQ(reply.json().value("error", ""), c.code) << c.path;
  }
}

// Counts the station's expense rows straight from the database, so refused requests can be shown
// to have written nothing.
std::int64_t expense_rows(const MoneyStation& s) {
  return std::stoll(scalar_text(World::get().db(), "SELECT COUNT(*) FROM expenses WHERE station_id = ?1", s.station_id));
}

TEST(Money, ExpensesRefuseBadAmountsCategoriesAndNotes) {
  const MoneyStation& s = station();
  std::int64_t before = expense_rows(s);
  // Each attempt carries a new token, so no refusal can come from token reuse.
  auto attempt = [&](json amount, const char* category, std::string note) {
    json body = {{"token", core::new_uuid()}, {"category", category}, {"amountRub", amount},
                 {"date", s.day(s.today)}, {"note", note}};
    return s.call("POST", "/partner/native-crm/finance/expenses", body);
  };
  // Each body breaks one rule: amounts that are zero, negative, fractional, a very large integer,
  // far out of range or sent as a string; categories that cannot be posted, the derived PARTS_COST
  // among them; or a 501-character note.
  const std::vector<std::tuple<json, const char*, std::string>> refused = {
      {0, "RENT", ""},
      {-5, "RENT", ""},
      {12.5, "RENT", ""},
      {json::parse("9007199254740993"), "RENT", ""},
      {json::parse("1e300"), "RENT", ""},
      {"100", "RENT", ""},
      {100, "PAYROLL", ""},
      {100, "PARTS_COST", ""},
      {100, "FOOD", ""},
      {100, "RENT", std::string(501, 'x')},
  };
  for (const auto& [amount, category, note] : refused) {
    Reply reply = attempt(amount, category, note);
    EXPECT_EQ(reply.status, 400) << amount.dump() << " " << category;
  }
  Reply bad_date = s.call("POST", "/partner/native-crm/finance/expenses",
                          {{"token", core::new_uuid()}, {"category", "RENT"}, {"amountRub", 10}, {"date", "2026-13-01"}});
  EXPECT_EQ(bad_date.json()["error"], "INVALID_DATE");
  // The month-13 date above and every refused body must leave the row count where it was.
  EXPECT_EQ(expense_rows(s), before);
}

// Six threads post one body with one token at once: every reply must be 201, exactly one must be
// marked not repeated, and only one row is added. Reusing the token with a different amount is
// then 409 TOKEN_REUSED and adds nothing.
TEST(Money, AnExpenseTokenSentTwiceAtOnceRecordsOneRow) {
  const MoneyStation& s = station();
  std::int64_t before = expense_rows(s);
  json body = {{"token", core::new_uuid()}, {"category", "UTILITIES"}, {"amountRub", 1234}, {"date", s.day(s.today)}};
  constexpr int kRacers = 6;
  std::vector<Reply> replies(kRacers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRacers; ++i) {
    // Each thread writes only its own slot of replies, sized before any thread starts, so no two
    // threads touch the same element.
    threads.emplace_back([&, i] { replies[static_cast<std::size_t>(i)] = s.call("POST", "/partner/native-crm/finance/expenses", body); });
  }
  for (std::thread& t : threads) t.join();
  int fresh = 0;
  for (const Reply& r : replies) {
    EXPECT_EQ(r.status, 201) << r.body;
    if (!r.json()["repeated"].get<bool>()) ++fresh;
  }
  EXPECT_EQ(fresh, 1);
  EXPECT_EQ(expense_rows(s), before + 1);

  json changed = body;
  changed["amountRub"] = 1235;
  Reply reused = s.call("POST", "/partner/native-crm/finance/expenses", changed);
  EXPECT_EQ(reused.status, 409);
  EXPECT_EQ(reused.json()["error"], "TOKEN_REUSED");
  EXPECT_EQ(expense_rows(s), before + 1);
}

// Every demo employee is refused the finance dashboard and both reports with 403 ROLE_FORBIDDEN,
// yet still gets the main dashboard with 200.
TEST(Money, MechanicsAndDispatchersCannotReadMoney) {
  World& world = World::get();
  Client client = world.client();
  for (const seed::Credential& employee : world.demo().employees) {
    std::string token = world.login(employee);
    for (const char* path : {"/partner/native-crm/finance/dashboard?from=2026-01-01&to=2026-01-31",
                             "/partner/native-crm/reports?days=30", "/partner/native-crm/reports/operations?days=30"}) {
      Reply reply = client.get(path, token);
      EXPECT_EQ(reply.status, 403) << employee.staff_role << " " << path;
      EXPECT_EQ(reply.json()["error"], "ROLE_FORBIDDEN");
    }
    EXPECT_EQ(client.get("/partner/native-crm/dashboard", token).status, 200) << employee.staff_role;
  }
}

// Reads 92 days of the demo station's finance up to today and checks broad shape only: more than
// 100 closed orders, some parts without cost, every expense category including PARTS_COST, six
// lead sources and all three journal kinds.
TEST(Money, DemoStationShowsThreeMonthsOfMoney) {
  World& world = World::get();
  Client client = world.client();
  std::string token = world.login(world.demo().owner);
  std::int64_t today = core::moscow_day_start(core::now_ms());
  Reply reply = client.get("/partner/native-crm/finance/dashboard?from=" + core::moscow_day_text(today - 92 * core::kDayMs) +
                               "&to=" + core::moscow_day_text(today) + "&category=ALL&source=ALL",
                           token);
  ASSERT_EQ(reply.status, 200) << reply.body;
  json body = reply.json();
  EXPECT_GT(body["kpis"]["closedOrders"].get<int>(), 100);
  EXPECT_GT(body["kpis"]["unknownPartQty"].get<int>(), 0);
  EXPECT_EQ(body["byBranch"].size(), 3u);  // the main branch, a second one and a switched-off one
  std::set<std::string> categories;
  for (const json& e : body["expenses"]) categories.insert(e["category"].get<std::string>());
  for (const char* c : {"RENT", "UTILITIES", "EQUIPMENT", "ADVERTISING", "TAXES", "SUPPLIES", "OTHER", "PARTS_COST"}) {
    EXPECT_TRUE(categories.count(c)) << c;
  }
  std::set<std::string> sources;
  for (const json& l : body["leadsBySource"]) sources.insert(l["source"].get<std::string>());
  EXPECT_EQ(sources.size(), 6u);
  std::set<std::string> kinds;
  for (const json& t : body["transactions"]) kinds.insert(t["kind"].get<std::string>());
  EXPECT_TRUE(kinds.count("REFUND") && kinds.count("EXPENSE") && kinds.count("PAYMENT"));
}

// A second station gets the same seed plus 260 supplies expenses on the day before yesterday with
// amounts 100 to 359. Over the three days the journal holds 264 rows (the 260, the rent, three
// payments), so it is capped at 250 and flagged. The expense total still counts all 260: 260 × 100
// + 259 × 260 / 2 = 26000 + 33670 = 59670.
TEST(Money, TheJournalStopsAt250NewestOperations) {
  const MoneyStation busy = MoneyStation::make("+79997300002");
  {
    auto lease = World::get().db().lease();
    // One minute apart from the day start, so the last of the 260 lands at 4 h 19 min, still
    // inside that Moscow day.
    for (int i = 0; i < 260; ++i) {
      lease->prepare("INSERT INTO expenses (id, station_id, category, amount_rub, spent_at, created_at) "
                     "VALUES (?1, ?2, 'SUPPLIES', ?3, ?4, 0)")
          .bind(1, core::new_uuid()).bind(2, busy.station_id).bind(3, 100 + i)
          .bind(4, busy.yesterday - core::kDayMs + i * kMinute).run();
    }
  }
  json body = busy.get(busy.finance(busy.yesterday - core::kDayMs, busy.today));
  EXPECT_TRUE(body["notes"]["capped"].get<bool>());
  ASSERT_EQ(body["transactions"].size(), 250u);
  EXPECT_EQ(body["transactions"][0]["amountRub"], -200);  // today's refund is the newest
  // The capped journal still leaves the figures whole: every expense is in the structure.
  EXPECT_EQ(body["expenses"][0]["category"], "SUPPLIES");
  EXPECT_EQ(body["expenses"][0]["amountRub"], 260 * 100 + 259 * 260 / 2);

  // Today alone has only the payment and the refund, far below the cap, so capped is false.
  json narrow = busy.get(busy.finance(busy.today, busy.today));
  EXPECT_FALSE(narrow["notes"]["capped"].get<bool>());
}

// The window is 9:00 to 18:00, 540 minutes. Intervals are clipped to it and merged before summing:
// 10–12 with 11–13 gives 180 minutes, 33%; nested 11–12 adds nothing to 10–14's 240, 44%; 8–10 and
// 17–20 keep 60 + 60 = 120, 22%; one wholly outside counts 0. A zero-length window gives 0%.
TEST(PostLoad, OverlapsCountOnceInsideTheWorkingWindow) {
  const api::money::Interval day{9 * kHour, 18 * kHour};  // 540 minutes
  struct Case {
    std::vector<api::money::Interval> busy;
    std::int64_t busy_minutes;
    int percent;
  };
  const std::vector<Case> cases = {
      {{}, 0, 0},
      {{{10 * kHour, 12 * kHour}, {11 * kHour, 13 * kHour}}, 180, 33},               // overlapping
      {{{10 * kHour, 14 * kHour}, {11 * kHour, 12 * kHour}}, 240, 44},               // nested
      {{{8 * kHour, 10 * kHour}, {17 * kHour, 20 * kHour}}, 120, 22},                // clipped to the window
      {{{10 * kHour, 11 * kHour}, {11 * kHour, 12 * kHour}}, 120, 22},               // adjacent
      {{{7 * kHour, 20 * kHour}, {9 * kHour, 18 * kHour}}, 540, 100},
      {{{19 * kHour, 21 * kHour}}, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(api::money::busy_ms(c.busy, day), c.busy_minutes * kMinute);
    EXPECT_EQ(api::money::load_percent(c.busy, day), c.percent);
  }
  EXPECT_EQ(api::money::load_percent({{10 * kHour, 11 * kHour}}, {9 * kHour, 9 * kHour}), 0);  // a day off
}

}  // namespace
}  // namespace crmapi::testing
