/*
 * Tests the advanced registers: first the pure rules for status moves and VIN format, then the API
 * on stations built by RegisterStation. Each API test makes its own station, and most make a
 * second one to show that records and references never cross between stations. RegisterStation
 * wraps a CalendarStation and creates the things register records point to: customers, open or
 * closed work orders with a payment, and stock items. The table cases run in order, so a later
 * case can rely on what an earlier one saved, and the loyalty test also runs concurrent
 * redemptions from threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "api/registers_rules.h"
#include "core/crypto.h"
#include "tests/calendar_fixture.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Base path of the registers; POST creates a record, GET lists, and sub-paths move status, read
// loyalty balance and run lookups.
const std::string kBase = "/partner/native-crm/advanced";

// A station of its own with what the registers refer to: customers, orders (open or closed, with a
// payment) and stock items.
struct RegisterStation {
  CalendarStation st;
  // Each `order` call books the next hour tomorrow, starting at 09:00, so two orders of one
  // station never ask for the same slot.
  int next_hour = 9;

  // Every RegisterStation in these tests is given a phone of its own.
  explicit RegisterStation(const std::string& phone) : st(CalendarStation::make(phone)) {}

  std::string customer(const std::string& name) {
    Reply reply = st.call("POST", "/partner/native-crm/customers", {{"name", name}});
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json()["id"];
  }
  // A work order with one 5 000 ₽ work paid 3 000 ₽; closed after paying the rest when asked.
  struct Order {
    std::string id;
    std::string payment_id;
  };
  // Books a slot, opens an order on it, adds one 5000 ₽ work line and pays 3000 ₽ in cash under a
  // fresh token. When `closed` is set, it pays the remaining 2000 ₽ and then walks the order
  // through each status in turn to CLOSED.
  Order order(bool closed) {
    Reply booked = st.call("POST", "/partner/native-crm/appointments", st.booking(st.bay_a, CalendarStation::tomorrow_at(next_hour++)));
    EXPECT_EQ(booked.status, 201) << booked.body;
    Reply opened = st.call("POST", "/partner/native-crm/orders", {{"appointmentId", booked.json()["id"]}});
    EXPECT_EQ(opened.status, 201) << opened.body;
    std::string id = opened.json()["id"];
    const std::string path = "/partner/native-crm/orders/" + id;
    EXPECT_EQ(st.call("POST", path + "/lines", {{"kind", "WORK"}, {"title", "Ремонт"}, {"quantity", 1}, {"priceRub", 5000}}).status, 201);
    auto pay = [&](int rub) {
      Reply paid = st.call("POST", path + "/payments", {{"token", core::new_uuid()}, {"amountRub", rub}, {"method", "CASH"},
                                                        {"advance", false}});
      EXPECT_EQ(paid.status, 201) << paid.body;
    };
    pay(3000);
    // The journal is read before any second payment, so entry 0 is the 3000 ₽ payment, which is
    // the cap the FISCAL_PREP cases test against.
    Reply journal = st.call("GET", path + "/payments");
    std::string payment = journal.json()["entries"][0]["id"];
    if (closed) {
      pay(2000);
      // The order moves one status at a time: IN_PROGRESS, READY, then CLOSED; each step must
      // answer 200.
      for (const char* to : {"IN_PROGRESS", "READY", "CLOSED"}) {
        Reply moved = st.call("PATCH", path, {{"status", to}});
        EXPECT_EQ(moved.status, 200) << to << moved.body;
      }
    }
    return {id, payment};
  }
  // A stock item with zero prices and no location, identified by the given SKU; returns the item
  // id from the nested `item` object.
  std::string item(const std::string& sku) {
    Reply reply = st.call("POST", "/partner/native-crm/stock/items",
                          {{"sku", sku}, {"title", "Фильтр"}, {"category", "FILTERS"}, {"unit", "шт"}, {"purchaseRub", 0},
                           {"saleRub", 0}, {"minStock", 0}});
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json()["item"]["id"];
  }
  // Creates a register record of whatever kind the body names.
  Reply save(const json& body) { return st.call("POST", kBase, body); }
  json items() { return st.call("GET", kBase).json()["items"]; }
  // Reads a customer's loyalty points as a 64-bit integer.
  std::int64_t balance(const std::string& customer) {
    return st.call("GET", kBase + "/loyalty/balance/" + customer).json()["balance"].get<std::int64_t>();
  }
};

// Moving to the same state is refused, and CLOSED is never left. WARRANTY reaches CLOSED only
// through APPROVED or REJECTED after IN_REVIEW, and APPROVED cannot turn into REJECTED.
// FISCAL_PREP, LOYALTY and VIN_REFERENCE are refused for every move tried here.
TEST(RegisterRules, StatusMovesFollowTheKindTable) {
  struct Move {
    const char* kind;
    const char* from;
    const char* to;
    bool allowed;
  } moves[] = {
      {"DIAGNOSTIC", "OPEN", "RESOLVED", true},        {"DIAGNOSTIC", "RESOLVED", "RESOLVED", false},
      {"DIAGNOSTIC", "OPEN", "CLOSED", false},         {"WARRANTY", "OPEN", "IN_REVIEW", true},
      {"WARRANTY", "OPEN", "APPROVED", false},         {"WARRANTY", "IN_REVIEW", "APPROVED", true},
      {"WARRANTY", "IN_REVIEW", "REJECTED", true},     {"WARRANTY", "IN_REVIEW", "CLOSED", false},
      {"WARRANTY", "APPROVED", "CLOSED", true},        {"WARRANTY", "REJECTED", "CLOSED", true},
      {"WARRANTY", "CLOSED", "IN_REVIEW", false},      {"WARRANTY", "APPROVED", "REJECTED", false},
      {"DOCUMENT", "DRAFT", "READY_INTERNAL", true},   {"DOCUMENT", "READY_INTERNAL", "READY_INTERNAL", false},
      {"FISCAL_PREP", "DRAFT", "READY_INTERNAL", false}, {"LOYALTY", "POSTED", "CLOSED", false},
      {"VIN_REFERENCE", "ACTIVE", "RESOLVED", false},
  };
  for (const Move& m : moves) {
    EXPECT_EQ(api::register_move_allowed(m.kind, m.from, m.to), m.allowed) << m.kind << " " << m.from << "→" << m.to;
  }
}

TEST(RegisterRules, VinIsSeventeenCharactersWithoutIOQ) {
  struct Case {
    const char* vin;
    bool valid;
  } cases[] = {
      {"XTA21099043576182", true},  {"xta21099043576182", true},  {"XTA2109904357618", false},
      {"XTA210990435761820", false}, {"XTA2109904357618O", false}, {"XTA2109904357618I", false},
      {"QTA21099043576182", false}, {"XTA21099-43576182", false}, {"XTA2109904357618Ж", false},
  };
  for (const Case& c : cases) EXPECT_EQ(api::is_valid_vin(c.vin), c.valid) << c.vin;
}

TEST(Registers, EachKindValidatesItsFieldsAndReferencesAndRefusalsKeepNothing) {
  RegisterStation rs("+79997321001");
  RegisterStation other("+79997321002");
  // `open` has 3000 of 5000 paid and stays open, `closed` is fully paid and CLOSED, and `foreign`
  // belongs to the other station.
  auto open = rs.order(false);
  auto closed = rs.order(true);
  auto foreign = other.order(true);
  std::string item = rs.item("REG-1");
  std::string customer = rs.customer("Клиент Регистров");
  // A fresh UUID that names no lead or stock item, used for not-found references.
  const std::string missing = core::new_uuid();

  // Cases run in order, and the second MARKING case gets MARK_CODE_EXISTS only because the first
  // saved that code. FISCAL_PREP may claim up to the payment's 3000 (3001 gives 409), and a
  // payment of another order gives PAYMENT_NOT_FOUND. WARRANTY needs a closed order, and zero
  // labor minutes are accepted while negative ones are not. The LOYALTY case carries no token,
  // unlike the ones the loyalty test saves.
  struct Case {
    json body;
    int status;
    const char* error;
  } cases[] = {
      {{{"kind", "VIN_REFERENCE"}, {"vin", "XTA21099043576182"}, {"brand", "MANN"}, {"article", "W914"}, {"oem", "2108-1012005"}}, 201, ""},
      {{{"kind", "VIN_REFERENCE"}, {"vin", "XTA2109904357618O"}, {"brand", "MANN"}, {"article", "W914"}, {"oem", "1"}}, 400, "INVALID_VIN"},
      {{{"kind", "VIN_REFERENCE"}, {"vin", "XTA21099043576182"}, {"brand", " "}, {"article", "W914"}, {"oem", "1"}}, 400, "VALIDATION_ERROR"},
      {{{"kind", "LABOR_NORM"}, {"make", "Lada"}, {"model", "Vesta"}, {"job", "Замена ремня"}, {"minutes", 0}}, 201, ""},
      {{{"kind", "LABOR_NORM"}, {"make", "Lada"}, {"model", "Vesta"}, {"job", "Замена"}, {"minutes", -5}}, 400, "VALIDATION_ERROR"},
      {{{"kind", "FISCAL_PREP"}, {"orderId", open.id}, {"paymentId", open.payment_id}, {"amountRub", 3000}, {"fiscalOperation", "SALE"}}, 201, ""},
      {{{"kind", "FISCAL_PREP"}, {"orderId", open.id}, {"paymentId", open.payment_id}, {"amountRub", 3001}, {"fiscalOperation", "SALE"}}, 409, "FISCAL_AMOUNT_EXCEEDS_PAYMENT"},
      {{{"kind", "FISCAL_PREP"}, {"orderId", open.id}, {"paymentId", closed.payment_id}, {"amountRub", 10}, {"fiscalOperation", "SALE"}}, 400, "PAYMENT_NOT_FOUND"},
      {{{"kind", "FISCAL_PREP"}, {"orderId", open.id}, {"paymentId", open.payment_id}, {"amountRub", 10}, {"fiscalOperation", "VOID"}}, 400, "VALIDATION_ERROR"},
      {{{"kind", "COMMUNICATION"}, {"channel", "TELEGRAM"}, {"direction", "INBOUND"}, {"summary", "Спросил о сроках"}}, 201, ""},
      {{{"kind", "COMMUNICATION"}, {"leadId", missing}, {"channel", "PHONE"}, {"direction", "OUTBOUND"}, {"summary", "Перезвонили"}}, 400, "LEAD_NOT_FOUND"},
      {{{"kind", "DIAGNOSTIC"}, {"orderId", open.id}, {"category", "Тормоза"}, {"finding", "Износ колодок"}, {"severity", "URGENT"}}, 201, ""},
      {{{"kind", "DIAGNOSTIC"}, {"orderId", foreign.id}, {"category", "Тормоза"}, {"finding", "Износ"}, {"severity", "OK"}}, 400, "ORDER_NOT_FOUND"},
      {{{"kind", "WARRANTY"}, {"orderId", closed.id}, {"reason", "Стук после ремонта"}}, 201, ""},
      {{{"kind", "WARRANTY"}, {"orderId", open.id}, {"reason", "Стук после ремонта"}}, 409, "ORDER_NOT_CLOSED"},
      {{{"kind", "LOYALTY"}, {"customerId", customer}, {"operation", "ACCRUAL"}, {"points", 10}, {"reason", "Акция"}}, 400, "VALIDATION_ERROR"},
      {{{"kind", "DOCUMENT"}, {"docType", "UPD"}, {"number", "15"}, {"counterparty", "ООО Ромашка"}, {"amountRub", 12000}}, 201, ""},
      {{{"kind", "DOCUMENT"}, {"docType", "TORG12"}, {"number", "15"}, {"counterparty", "ООО Ромашка"}, {"amountRub", 1}}, 400, "VALIDATION_ERROR"},
      {{{"kind", "MARKING"}, {"itemId", item}, {"markCode", "010461234567890121abc"}, {"productGroup", "Шины"}}, 201, ""},
      {{{"kind", "MARKING"}, {"itemId", item}, {"markCode", "010461234567890121abc"}, {"productGroup", "Шины"}}, 409, "MARK_CODE_EXISTS"},
      {{{"kind", "LOCATION"}, {"itemId", missing}, {"locationCode", "A-03-2"}}, 400, "STOCK_ITEM_NOT_FOUND"},
      {{{"kind", "SMS"}, {"text", "Привет"}}, 400, "UNKNOWN_KIND"},
  };
  // Counts the 201 cases so the final listing can show that refused saves stored nothing.
  int accepted = 0;
  for (const Case& c : cases) {
    Reply reply = rs.save(c.body);
    EXPECT_EQ(reply.status, c.status) << c.body.dump() << " → " << reply.body;
    if (c.status == 201) {
      ++accepted;
      // An accepted record echoes its kind both at the top and inside `payload`, and gets a
      // non-empty title.
      json item_json = reply.json()["item"];
      EXPECT_EQ(item_json["kind"], c.body["kind"]);
      EXPECT_FALSE(item_json["title"].get<std::string>().empty());
      EXPECT_EQ(item_json["payload"]["kind"], c.body["kind"]);
    } else {
      EXPECT_EQ(reply.json().value("error", ""), c.error) << c.body.dump();
    }
  }
  // The listing must hold exactly the accepted records; one extra would be a refusal that was
  // still saved.
  EXPECT_EQ(rs.items().size(), static_cast<std::size_t>(accepted));
  // The other station sees none of them.
  EXPECT_TRUE(other.items().empty());
}

// Each station makes a lead with the same phone and subject. The listing shows only the station's
// own lead, uncut, and a COMMUNICATION entry may point only at that lead, never at the other
// station's.
TEST(Registers, TheLeadChoiceListsOnlyTheStationsLeadsAndTheLogTakesThem) {
  RegisterStation rs("+79997321011");
  RegisterStation other("+79997321012");
  auto lead = [](RegisterStation& s, const char* name) {
    Reply made = s.st.call("POST", "/partner/native-crm/leads", {{"name", name}, {"phone", "+79990005566"}, {"subject", "Стук в подвеске"}});
    EXPECT_EQ(made.status, 201) << made.body;
    return made.json()["id"].get<std::string>();
  };
  std::string mine = lead(rs, "Своя заявка");
  std::string foreign = lead(other, "Чужая заявка");

  Reply listed = rs.st.call("GET", "/partner/native-crm/leads");
  ASSERT_EQ(listed.status, 200) << listed.body;
  json items = listed.json()["items"];
  ASSERT_EQ(items.size(), 1u) << listed.body;
  EXPECT_EQ(items[0]["id"], mine);
  EXPECT_EQ(items[0]["name"], "Своя заявка");
  EXPECT_EQ(items[0]["subject"], "Стук в подвеске");
  // `truncated` false means the one-item list is complete rather than cut short.
  EXPECT_EQ(listed.json()["truncated"], false);

  // The same entry is saved twice, changing only `leadId`.
  json entry = {{"kind", "COMMUNICATION"}, {"channel", "PHONE"}, {"direction", "OUTBOUND"}, {"summary", "Перезвонили"}};
  entry["leadId"] = mine;
  EXPECT_EQ(rs.save(entry).status, 201);
  entry["leadId"] = foreign;
  EXPECT_EQ(rs.save(entry).json().value("error", ""), "LEAD_NOT_FOUND");
}

// Drives a WARRANTY claim and a DIAGNOSTIC finding through the status route. Moves outside the
// kind's table get 409, while a status name that is not in the table at all (DONE) gets 400.
TEST(Registers, StatusMovesThroughTheApiStopAtFinalStates) {
  RegisterStation rs("+79997321003");
  RegisterStation other("+79997321004");
  auto closed = rs.order(true);
  std::string claim = rs.save({{"kind", "WARRANTY"}, {"orderId", closed.id}, {"reason", "Течь"}}).json()["item"]["id"];
  std::string finding = rs.save({{"kind", "DIAGNOSTIC"}, {"orderId", closed.id}, {"category", "Двигатель"}, {"finding", "Течь"},
                                 {"severity", "NOTE"}}).json()["item"]["id"];
  // Takes the calling station as an argument, so a record can also be moved from a station that
  // does not own it.
  auto move = [&](const RegisterStation& who, const std::string& id, const char* to) {
    return who.st.call("PATCH", kBase + "/" + id + "/status", {{"status", to}});
  };
  struct Step {
    std::string id;
    const char* to;
    int status;
  } steps[] = {
      {claim, "APPROVED", 409},  {claim, "IN_REVIEW", 200}, {claim, "CLOSED", 409},    {claim, "REJECTED", 200},
      {claim, "CLOSED", 200},    {claim, "IN_REVIEW", 409}, {finding, "RESOLVED", 200}, {finding, "RESOLVED", 409},
      {finding, "DONE", 400},
  };
  for (const Step& s : steps) {
    Reply reply = move(rs, s.id, s.to);
    EXPECT_EQ(reply.status, s.status) << s.to << " " << reply.body;
    // On success, the returned record must already hold the new status.
    if (s.status == 200) {
      EXPECT_EQ(reply.json()["item"]["status"], s.to);
    }
  }
  // A record of another station answers as if it did not exist.
  EXPECT_EQ(move(other, finding, "RESOLVED").json()["error"], "RECORD_NOT_FOUND");
}

// One token gives one accrual: replaying it with the same body answers 201 with `repeated` and
// adds nothing, and reusing it with another amount is TOKEN_REUSED. Redemptions may never take the
// balance below zero, even when they run in parallel.
TEST(Registers, LoyaltyRunsOncePerTokenAndNeverBelowZero) {
  RegisterStation rs("+79997321005");
  std::string customer = rs.customer("Бонусный Клиент");
  auto op = [&](const std::string& token, const char* operation, int points) {
    return rs.save({{"kind", "LOYALTY"}, {"token", token}, {"customerId", customer}, {"operation", operation},
                    {"points", points}, {"reason", "Ручная операция"}});
  };
  std::string accrual = core::new_uuid();
  ASSERT_EQ(op(accrual, "ACCRUAL", 100).status, 201);
  Reply replay = op(accrual, "ACCRUAL", 100);
  EXPECT_EQ(replay.status, 201);
  EXPECT_TRUE(replay.json().value("repeated", false));
  EXPECT_EQ(op(accrual, "ACCRUAL", 150).json()["error"], "TOKEN_REUSED");
  EXPECT_EQ(rs.balance(customer), 100);
  ASSERT_EQ(op(core::new_uuid(), "REDEEM", 30).status, 201);
  EXPECT_EQ(rs.balance(customer), 70);
  // Redeeming 71 from a balance of 70 is refused and leaves the balance unchanged.
  EXPECT_EQ(op(core::new_uuid(), "REDEEM", 71).json()["error"], "LOYALTY_BALANCE_TOO_LOW");
  EXPECT_EQ(rs.balance(customer), 70);

  // Six redemptions of 20 at once from 70: three fit, the balance ends at 10.
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      if (op(core::new_uuid(), "REDEEM", 20).status == 201) ++done;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(done.load(), 3);
  EXPECT_EQ(rs.balance(customer), 10);
  // Asking the balance of an id that names no customer gives CUSTOMER_NOT_FOUND.
  EXPECT_EQ(rs.st.call("GET", kBase + "/loyalty/balance/" + core::new_uuid()).json()["error"], "CUSTOMER_NOT_FOUND");
}

// A LOCATION record writes its cell onto the item, seen through stock lookup by SKU. Register
// lookup matches regardless of case and only within the asking station and the given kind.
TEST(Registers, LocationSetsTheItemCellAndLookupSearchesOwnReferenceOnly) {
  RegisterStation rs("+79997321006");
  RegisterStation other("+79997321007");
  std::string item = rs.item("CELL-1");
  ASSERT_EQ(rs.save({{"kind", "LOCATION"}, {"itemId", item}, {"locationCode", "A-03-2"}}).status, 201);
  Reply found = rs.st.call("GET", "/partner/native-crm/stock/lookup?code=CELL-1");
  EXPECT_EQ(found.json()["item"]["locationCode"], "A-03-2") << found.body;

  ASSERT_EQ(rs.save({{"kind", "VIN_REFERENCE"}, {"vin", "XTA21099043576182"}, {"brand", "MANN"}, {"article", "W914/2"},
                     {"oem", "2108-1012005"}}).status, 201);
  // The other station's VIN differs only in the last digit and its article is W914/9, so any hit
  // on it would come from crossing stations.
  ASSERT_EQ(other.save({{"kind", "VIN_REFERENCE"}, {"vin", "XTA21099043576183"}, {"brand", "MANN"}, {"article", "W914/9"},
                        {"oem", "2108-1012005"}}).status, 201);
  struct Case {
    std::string query;
    std::vector<std::string> articles;
  } cases[] = {
      {"kind=VIN_REFERENCE&q=w914", {"W914/2"}},
      {"kind=VIN_REFERENCE&q=xta21099043576182", {"W914/2"}},
      {"kind=VIN_REFERENCE&q=bosch", {}},
      {"kind=LABOR_NORM&q=w914", {}},
  };
  for (const Case& c : cases) {
    Reply reply = rs.st.call("GET", kBase + "/lookup?" + c.query);
    ASSERT_EQ(reply.status, 200) << reply.body;
    std::vector<std::string> articles;
    json found = reply.json();
    // Collects each hit's article; the vector comparison also checks the order and count of hits.
    for (const json& record : found["items"]) articles.push_back(record["payload"]["article"]);
    EXPECT_EQ(articles, c.articles) << c.query;
  }
  // A one-letter query is refused, and so is a lookup of the DOCUMENT kind.
  EXPECT_EQ(rs.st.call("GET", kBase + "/lookup?kind=VIN_REFERENCE&q=w").json()["error"], "VALIDATION_ERROR");
  EXPECT_EQ(rs.st.call("GET", kBase + "/lookup?kind=DOCUMENT&q=w914").json()["error"], "VALIDATION_ERROR");
}

}  // namespace
}  // namespace crmapi::testing
