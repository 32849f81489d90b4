/*
 * Tests work orders of the native CRM: totals, the register and the card, the lifecycle, the cash
 * journal and photos. The pure functions make_totals and transition_allowed are called directly,
 * and everything else goes through HTTP as the demo owner. Fixture opens each order on a new
 * appointment that make_appointment inserts after everything already booked on a POST bay;
 * station_resource creates the bay if the station has none. Its helpers patch orders, add lines,
 * pay or refund, and read the journal. The tests cover discount limits, status transitions and
 * locking, per-station numbering and isolation, idempotent payments under concurrency, money
 * rules, and photo checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <tuple>

#include "api/orders_model.h"
#include "core/crypto.h"
#include "core/time.h"
#include "store/accounts.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

const std::string kOrders = "/partner/native-crm/orders";

// Sends a JSON body with any method as the given bearer; post_json covers plain POSTs, and this
// covers PATCH, DELETE and mixed lists of writes. A null body is sent as the text null.
Reply send_json(const Client& client, const std::string& method, const std::string& path, const json& body,
                const std::string& token) {
  return client.send(method, path, body.dump(),
                     {"Content-Type: application/json", "Authorization: Bearer " + token});
}

// Returns a POST resource of the station and creates one when there is none, so make_appointment
// also works for a station created inside a test.
std::string station_resource(World& world, const std::string& station_id) {
  auto lease = world.db().lease();
  auto query = lease->prepare("SELECT id FROM resources WHERE station_id = ?1 AND kind = 'POST' LIMIT 1");
  query.bind(1, station_id);
  if (query.step()) {
    std::string id = query.text(0);
    query.run();
    return id;
  }
  query.run();
  std::string id = core::new_uuid();
  lease->prepare("INSERT INTO resources (id, station_id, name, kind, created_at) VALUES (?1, ?2, 'Пост', 'POST', ?3)")
      .bind(1, id).bind(2, station_id).bind(3, core::now_ms()).run();
  return id;
}

// An appointment of the station without a work order (appointments themselves belong to the calendar).
std::string make_appointment(World& world, const std::string& station_id) {
  std::string resource = station_resource(world, station_id);
  auto lease = world.db().lease();
  std::string id = core::new_uuid();
  // After everything booked on the bay: bays refuse overlapping appointments.
  auto last_end = lease->prepare("SELECT MAX(ends_at) FROM appointments WHERE resource_id = ?1");
  last_end.bind(1, resource);
  std::int64_t starts = core::now_ms() + 3600 * 1000;
  if (last_end.step() && !last_end.is_null(0)) starts = std::max(starts, last_end.integer(0) + 3600 * 1000);
  last_end.run();
  lease->prepare(
           "INSERT INTO appointments (id, station_id, resource_id, starts_at, ends_at, status, client_name, phone, "
           "car_label, work_label, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'CONFIRMED', 'Тестов Тест', "
           "'+79990001122', 'Lada Granta', 'Диагностика', ?6, ?6)")
      .bind(1, id).bind(2, station_id).bind(3, resource).bind(4, starts).bind(5, starts + 3600 * 1000)
      .bind(6, core::now_ms()).run();
  return id;
}

// Each fixture logs the demo owner in again, and all fixtures share the World from World::get, so
// tests see the seed's orders and each other's.
struct Fixture {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  Client client = world.client();

  // Opens an order on a new appointment of the demo station and returns the created order; a
  // non-201 reply is reported, but its body is still returned.
  json open_order() {
    Reply reply = client.post_json(kOrders, {{"appointmentId", make_appointment(world, world.demo().station_id)}}, token);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json();
  }
  Reply patch(const json& order, const json& body) {
    return send_json(client, "PATCH", kOrders + "/" + order["id"].get<std::string>(), body, token);
  }
  Reply add_line(const json& order, const json& line) {
    return client.post_json(kOrders + "/" + order["id"].get<std::string>() + "/lines", line, token);
  }
  // kind picks the journal route: payments by default, refunds for money paid back.
  Reply pay(const json& order, const json& body, const std::string& kind = "payments") {
    return client.post_json(kOrders + "/" + order["id"].get<std::string>() + "/" + kind, body, token);
  }
  // Reads the order's journal: the entries, plus the balance fields that the cash journal tests
  // compare.
  json journal(const json& order) {
    return client.get(kOrders + "/" + order["id"].get<std::string>() + "/payments", token).json();
  }
};

TEST(OrderTotals, ComputedFromLinesDiscountAndJournal) {
  // Judging by the expected numbers, Sums holds works, parts revenue, parts cost, discount and
  // money received, in that order. For the first case: 3000 + 1500 − 500 = 4000 total, all 4000
  // due with nothing received, and 4000 − 900 = 3100 profit.
  struct Case {
    api::orders::Sums sums;
    std::int64_t total, due, overpaid, profit;
  } cases[] = {
      {{3000, 1500, 900, 500, 0}, 4000, 4000, 0, 3100},
      {{3000, 1500, 900, 0, 4500}, 4500, 0, 0, 3600},
      {{1000, 0, 0, 5000, 0}, 0, 0, 0, 0},           // the discount never makes the total negative
      {{1000, 0, 0, 0, 1500}, 1000, 0, 500, 1000},   // received beyond the total is overpaid, not a negative debt
      {{0, 2000, 2500, 0, 0}, 2000, 2000, 0, -500},  // parts sold below cost
  };
  for (const Case& c : cases) {
    api::orders::Totals t = api::orders::make_totals(c.sums);
    EXPECT_EQ(t.total_rub, c.total);
    EXPECT_EQ(t.due_rub, c.due);
    EXPECT_EQ(t.overpaid_rub, c.overpaid);
    EXPECT_EQ(t.gross_profit_rub, c.profit);
  }
}

// The register sends only what the lists read; its money is the card's.
TEST(OrderRegister, ListsTheFieldsTheScreensReadWithTheCardsMoney) {
  Fixture f;
  json order = f.open_order();
  // Two lines, a discount and one payment give the numbers that are checked against both the card
  // and the register entry.
  ASSERT_EQ(f.add_line(order, {{"kind", "WORK"}, {"title", "Диагностика"}, {"quantity", 2}, {"priceRub", 1500}}).status, 201);
  ASSERT_EQ(f.add_line(order, {{"kind", "PART"}, {"title", "Масло, л"}, {"quantity", 1.5}, {"priceRub", 999},
                               {"costRub", 600}}).status, 201);
  ASSERT_EQ(f.patch(order, {{"discountRub", 500}}).status, 200);
  ASSERT_EQ(f.pay(order, {{"token", core::new_uuid()}, {"amountRub", 1000}, {"method", "CASH"}, {"advance", false}}).status, 201);
  json card = f.client.get(kOrders + "/" + order["id"].get<std::string>(), f.token).json();
  const json& a = card["appointment"];

  // The register entry must equal expected exactly, so any extra or renamed field fails; its lines
  // carry only their kind, and its totals only total and due.
  json list = f.client.get(kOrders, f.token).json();
  ASSERT_TRUE(list.is_array());
  auto listed = std::find_if(list.begin(), list.end(), [&](const json& o) { return o["id"] == card["id"]; });
  ASSERT_NE(listed, list.end());
  // 2 × 1500 + round(1.5 × 999 = 1498.5) − 500 = 3999; 1000 paid.
  json expected = {
      {"id", card["id"]}, {"number", card["number"]}, {"status", "OPEN"}, {"createdAt", card["createdAt"]},
      {"appointmentId", card["appointmentId"]},
      {"appointment",
       {{"id", a["id"]}, {"startsAt", a["startsAt"]}, {"clientName", "Тестов Тест"}, {"phone", "+79990001122"},
        {"carLabel", "Lada Granta"}, {"workLabel", "Диагностика"}, {"imagePath", a["imagePath"]},
        {"masterId", nullptr}, {"resourceId", a["resourceId"]}, {"vehicleId", nullptr}}},
      {"branchId", a["branchId"]},
      {"lines", {{{"kind", "WORK"}}, {{"kind", "PART"}}}},
      {"totals", {{"totalRub", 3999}, {"dueRub", 2999}}}};
  EXPECT_EQ(*listed, expected);
  EXPECT_EQ(card["totals"]["totalRub"], 3999);

  // Each order carries only its own lines (works first however they were added) and its journal net
  // of refunds; an order without lines or payments has none.
  json second = f.open_order();
  json empty = f.open_order();
  ASSERT_EQ(f.add_line(second, {{"kind", "PART"}, {"title", "Фильтр"}, {"quantity", 1}, {"priceRub", 700}}).status, 201);
  ASSERT_EQ(f.add_line(second, {{"kind", "PART"}, {"title", "Свеча"}, {"quantity", 4}, {"priceRub", 300}}).status, 201);
  ASSERT_EQ(f.add_line(second, {{"kind", "WORK"}, {"title", "Замена"}, {"quantity", 1}, {"priceRub", 1000}}).status, 201);
  ASSERT_EQ(f.pay(second, {{"token", core::new_uuid()}, {"amountRub", 2500}, {"method", "CASH"}, {"advance", false}}).status, 201);
  // Posted on the refunds route, so the net received becomes 2500 − 400 = 2100.
  ASSERT_EQ(f.pay(second, {{"token", core::new_uuid()}, {"amountRub", 400}, {"method", "CASH"}}, "refunds").status, 201);
  json relisted = f.client.get(kOrders, f.token).json();
  // Dereferences the match without a check, so every order looked up must be in relisted.
  auto by_id = [&](const json& order) {
    return *std::find_if(relisted.begin(), relisted.end(), [&](const json& o) { return o["id"] == order["id"]; });
  };
  EXPECT_EQ(by_id(order)["lines"], expected["lines"]);
  EXPECT_EQ(by_id(order)["totals"], expected["totals"]);
  EXPECT_EQ(by_id(second)["lines"], json::parse(R"([{"kind":"WORK"},{"kind":"PART"},{"kind":"PART"}])"));
  // 700 + 1200 + 1000 = 2900; 2500 paid, 400 returned.
  EXPECT_EQ(by_id(second)["totals"], json({{"totalRub", 2900}, {"dueRub", 800}}));
  EXPECT_EQ(by_id(empty)["lines"], json::array());
  EXPECT_EQ(by_id(empty)["totals"], json({{"totalRub", 0}, {"dueRub", 0}}));

  // Newest first.
  for (std::size_t i = 1; i < list.size(); ++i) {
    EXPECT_GE(list[i - 1]["createdAt"].get<std::string>(), list[i]["createdAt"].get<std::string>());
  }
}

TEST(OrderTotals, LinesAndDiscountThroughTheApi) {
  Fixture f;
  json order = f.open_order();
  // A work line with a null cost is accepted and echoed back with a null cost.
  ASSERT_EQ(f.add_line(order, {{"kind", "WORK"}, {"title", "Диагностика подвески"}, {"quantity", 2}, {"priceRub", 1500},
                               {"costRub", nullptr}}).status, 201);
  Reply part = f.add_line(order, {{"kind", "PART"}, {"title", "Масло, л"}, {"quantity", 1.5}, {"priceRub", 1000},
                                  {"costRub", 600}});
  ASSERT_EQ(part.status, 201) << part.body;
  // One PATCH mixes the discount with intake fields; a null mileage clears it, and empty strings
  // are stored as given.
  Reply saved = f.patch(order, {{"discountRub", 500}, {"mileageKm", nullptr}, {"fuelLevel", "HALF"},
                                {"intakeNotes", "Скол"}, {"diagnosis", ""}, {"recommendations", "ТО"}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  json totals = saved.json()["totals"];
  // Parts revenue is 1.5 × 1000 = 1500, so the total is 3000 + 1500 − 500 = 4000, and the profit
  // is 4000 − 900 (1.5 × 600) = 3100.
  EXPECT_EQ(totals, json({{"worksRub", 3000}, {"partsRub", 1500}, {"totalRub", 4000}, {"paidRub", 0},
                          {"dueRub", 4000}, {"grossProfitRub", 3100}}));
  EXPECT_TRUE(saved.json()["mileageKm"].is_null());
  EXPECT_EQ(saved.json()["fuelLevel"], "HALF");
  EXPECT_EQ(saved.json()["intakeNotes"], "Скол");
  EXPECT_TRUE(saved.json()["lines"][0]["costRub"].is_null());
  EXPECT_EQ(saved.json()["lines"][1]["costRub"], 600);

  // 4501 is one more than the 4500 of the lines, so it is refused.
  EXPECT_EQ(f.patch(order, {{"discountRub", 4501}}).json()["error"], "DISCOUNT_EXCEEDS_TOTAL");
  struct Bad {
    json line;
  } bad[] = {{{{"kind", "WORK"}, {"title", ""}, {"quantity", 1}, {"priceRub", 1}}},
             {{{"kind", "WORK"}, {"title", "x"}, {"quantity", 0}, {"priceRub", 1}}},
             {{{"kind", "WORK"}, {"title", "x"}, {"quantity", "1"}, {"priceRub", 1}}},
             {{{"kind", "WORK"}, {"title", "x"}, {"quantity", 1}, {"priceRub", -1}}},
             {{{"kind", "SERVICE"}, {"title", "x"}, {"quantity", 1}, {"priceRub", 1}}}};
  for (const Bad& b : bad) {
    Reply reply = f.add_line(order, b.line);
    EXPECT_EQ(reply.status, 400) << b.line.dump();
    EXPECT_EQ(reply.json()["error"], "VALIDATION_ERROR");
  }

  // The part is the second line of the order returned when it was added; deleting it leaves 3000 −
  // 500 = 2500.
  std::string line_id = part.json()["lines"][1]["id"];
  Reply removed = f.client.send("DELETE", kOrders + "/" + order["id"].get<std::string>() + "/lines/" + line_id, {},
                                {"Authorization: Bearer " + f.token});
  ASSERT_EQ(removed.status, 200) << removed.body;
  EXPECT_EQ(removed.json()["totals"]["totalRub"], 2500);
}

TEST(OrderTotals, IntakeSaveKeepsADiscountThatRemovedLinesLeftAboveTheTotal) {
  Fixture f;
  json order = f.open_order();
  Reply line = f.add_line(order, {{"kind", "WORK"}, {"title", "Замена ремня"}, {"quantity", 1}, {"priceRub", 3000}});
  ASSERT_EQ(line.status, 201) << line.body;
  // A 2000 discount under a 3000 line; removing the line then leaves the discount above a total of
  // zero.
  ASSERT_EQ(f.patch(order, {{"discountRub", 2000}}).status, 200);
  std::string line_id = line.json()["lines"][0]["id"];
  ASSERT_EQ(f.client.send("DELETE", kOrders + "/" + order["id"].get<std::string>() + "/lines/" + line_id, {},
                          {"Authorization: Bearer " + f.token}).status,
            200);

  // An intake save that resends the stored 2000 must pass although it now exceeds the lines' sum,
  // and the total is clamped to 0.
  Reply intake = f.patch(order, {{"mileageKm", 120500}, {"fuelLevel", nullptr}, {"intakeNotes", ""},
                                 {"diagnosis", ""}, {"recommendations", ""}, {"discountRub", 2000}});
  ASSERT_EQ(intake.status, 200) << intake.body;
  EXPECT_EQ(intake.json()["mileageKm"], 120500);
  EXPECT_EQ(intake.json()["totals"]["totalRub"], 0);
  // Lowering the excess discount to 1000 is accepted, but raising it again to 1001 is refused
  // while the lines sum to zero.
  EXPECT_EQ(f.patch(order, {{"discountRub", 1000}}).status, 200);
  EXPECT_EQ(f.patch(order, {{"discountRub", 1001}}).json()["error"], "DISCOUNT_EXCEEDS_TOTAL");
}

TEST(OrderLifecycle, OpenedOnceFromAnAppointmentAndNumberedPerStation) {
  Fixture f;
  std::string appointment = make_appointment(f.world, f.world.demo().station_id);
  Reply first = f.client.post_json(kOrders, {{"appointmentId", appointment}}, f.token);
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(first.json()["status"], "OPEN");
  EXPECT_EQ(first.json()["appointment"]["id"], appointment);
  // Opening writes one history entry whose from is null.
  EXPECT_EQ(first.json()["statusHistory"].size(), 1u);
  EXPECT_TRUE(first.json()["statusHistory"][0]["data"]["from"].is_null());
  // A second open of the same appointment answers 409 and names the existing order.
  Reply again = f.client.post_json(kOrders, {{"appointmentId", appointment}}, f.token);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.json()["error"], "ORDER_ALREADY_EXISTS");
  EXPECT_EQ(again.json()["orderId"], first.json()["id"]);
  EXPECT_EQ(f.client.post_json(kOrders, {{"appointmentId", core::new_uuid()}}, f.token).json()["error"],
            "APPOINTMENT_NOT_FOUND");

  // Numbers run consecutively per station, so this test must have no other order of the station
  // opened between the two.
  json next = f.open_order();
  EXPECT_EQ(next["number"].get<std::int64_t>(), first.json()["number"].get<std::int64_t>() + 1);

  // Another station counts its own orders from 1.
  seed::Credential owner{"+79997070701", core::new_password(), "Гаражов Гараж", ""};
  std::string other_station;
  {
    auto lease = f.world.db().lease();
    ASSERT_TRUE(store::create_user(*lease, {owner.phone, owner.name, "SERVICE", owner.password}));
    auto station = store::create_station(*lease, owner.phone, "Гараж №1", "APPROVED");
    ASSERT_TRUE(station);
    other_station = *station;
  }
  std::string other_token = f.world.login(owner);
  Reply theirs = f.client.post_json(kOrders, {{"appointmentId", make_appointment(f.world, other_station)}}, other_token);
  ASSERT_EQ(theirs.status, 201) << theirs.body;
  EXPECT_EQ(theirs.json()["number"], 1);
  // Neither station sees the other's orders or appointments.
  std::string their_id = theirs.json()["id"];
  // Every cross-station read or write answers 404, including the card, the journal, a patch and
  // opening from the other's appointment; the other station's list holds only its one order.
  EXPECT_EQ(f.client.get(kOrders + "/" + their_id, f.token).status, 404);
  EXPECT_EQ(f.client.get(kOrders + "/" + their_id + "/payments", f.token).status, 404);
  EXPECT_EQ(f.patch(theirs.json(), {{"status", "CANCELLED"}}).status, 404);
  EXPECT_EQ(f.client.post_json(kOrders, {{"appointmentId", theirs.json()["appointmentId"]}}, f.token).status, 404);
  for (const json& listed : f.client.get(kOrders, other_token).json()) EXPECT_NE(listed["id"], first.json()["id"]);
  EXPECT_EQ(f.client.get(kOrders, other_token).json().size(), 1u);
  // Without a bearer the list answers 401.
  EXPECT_EQ(f.client.get(kOrders).status, 401);
}

TEST(OrderLifecycle, TransitionsFollowTheTableAndFinalStatesLock) {
  struct Move {
    const char* from;
    const char* to;
    bool allowed;
  } moves[] = {{"OPEN", "IN_PROGRESS", true},  {"OPEN", "READY", true},       {"OPEN", "CLOSED", false},
               {"IN_PROGRESS", "READY", true}, {"IN_PROGRESS", "OPEN", false}, {"READY", "CLOSED", true},
               {"READY", "IN_PROGRESS", false}, {"READY", "CANCELLED", true},  {"CLOSED", "CANCELLED", false},
               {"CANCELLED", "OPEN", false},   {"CLOSED", "OPEN", false}};
  // The table is checked directly first: forward moves and READY to CANCELLED are allowed, while
  // backward moves, OPEN to CLOSED, and any move out of CLOSED or CANCELLED are not.
  for (const Move& m : moves) EXPECT_EQ(api::orders::transition_allowed(m.from, m.to), m.allowed) << m.from << m.to;

  Fixture f;
  json order = f.open_order();
  // The API applies the same table, refusing OPEN to CLOSED; the loop then walks the allowed path
  // to CLOSED.
  EXPECT_EQ(f.patch(order, {{"status", "CLOSED"}}).json()["error"], "INVALID_STATUS_TRANSITION");
  for (const char* to : {"IN_PROGRESS", "READY", "CLOSED"}) {
    Reply moved = f.patch(order, {{"status", to}});
    ASSERT_EQ(moved.status, 200) << to << moved.body;
    EXPECT_EQ(moved.json()["status"], to);
  }
  json closed = f.client.get(kOrders + "/" + order["id"].get<std::string>(), f.token).json();
  // Four history entries: the opening plus three moves, the last recording READY to CLOSED.
  ASSERT_EQ(closed["statusHistory"].size(), 4u);
  EXPECT_EQ(closed["statusHistory"][3]["data"], json({{"from", "READY"}, {"to", "CLOSED"}}));

  std::string id = order["id"];
  struct Write {
    std::string method;
    std::string path;
    json body;
  } writes[] = {{"PATCH", kOrders + "/" + id, {{"diagnosis", "после закрытия"}}},
                {"PATCH", kOrders + "/" + id, {{"status", "CANCELLED"}}},
                {"POST", kOrders + "/" + id + "/lines", {{"kind", "WORK"}, {"title", "x"}, {"quantity", 1}, {"priceRub", 1}}},
                {"POST", kOrders + "/" + id + "/import-approved", json::object()},
                {"DELETE", kOrders + "/" + id + "/lines/" + core::new_uuid(), nullptr}};
  for (const Write& w : writes) {
    Reply reply = send_json(f.client, w.method, w.path, w.body, f.token);
    EXPECT_EQ(reply.status, 409) << w.method << " " << w.path;
    EXPECT_EQ(reply.json()["error"], "ORDER_LOCKED");
  }
  // The refused diagnosis must not have been stored.
  EXPECT_EQ(f.client.get(kOrders + "/" + id, f.token).json()["diagnosis"], "");
}

TEST(OrderLifecycle, ClosingWaitsForPendingExtraWorks) {
  Fixture f;
  json list = f.client.get(kOrders, f.token).json();
  // Relies on the demo seed: the overview must list exactly one order under approvals, an order
  // with extra works that still wait for the client.
  json overview = f.client.get(kOrders + "/overview", f.token).json();
  ASSERT_EQ(overview["approvals"].size(), 1u);
  std::string id = overview["approvals"][0];
  json order = f.client.get(kOrders + "/" + id, f.token).json();
  // READY is reachable, but CLOSED is refused while those extra works are pending.
  ASSERT_EQ(f.patch(order, {{"status", "READY"}}).status, 200);
  EXPECT_EQ(f.patch(order, {{"status", "CLOSED"}}).json()["error"], "ADDITIONAL_WORKS_PENDING");
  // The demo's approved extra work is on the order already; synchronising adds nothing twice.
  Reply synced = f.client.post_json(kOrders + "/" + id + "/import-approved", json::object(), f.token);
  ASSERT_EQ(synced.status, 200);
  // An unchanged line count shows that the import did not duplicate the already approved work.
  EXPECT_EQ(synced.json()["lines"].size(), order["lines"].size());
  json synced_order = synced.json();
  for (const json& line : synced_order["lines"]) {
    // Lines that came from an approved extra work carry sourceAdditionalWorkId, and the station
    // cannot delete them.
    if (line["sourceAdditionalWorkId"].is_null()) continue;
    Reply refused = f.client.send("DELETE", kOrders + "/" + id + "/lines/" + line["id"].get<std::string>(), {},
                                  {"Authorization: Bearer " + f.token});
    EXPECT_EQ(refused.json()["error"], "LINE_APPROVED_BY_CLIENT");
  }
}

TEST(OrderOverview, WaitingPartsAreActiveOrdersWithPartsNotOnTheShelf) {
  Fixture f;
  json order = f.open_order();
  std::string id = order["id"];
  // Reports whether a freshly read overview lists this order's id under key.
  auto listed = [&](const char* key) {
    json overview = f.client.get(kOrders + "/overview", f.token).json();
    for (const json& x : overview[key]) {
      if (x == id) return true;
    }
    return false;
  };
  ASSERT_EQ(f.add_line(order, {{"kind", "WORK"}, {"title", "Замена катушки"}, {"quantity", 1}, {"priceRub", 900}}).status, 201);
  // A work line alone does not put the order in waitingParts, a part line does, and cancelling the
  // order takes it out again.
  EXPECT_FALSE(listed("waitingParts"));
  ASSERT_EQ(f.add_line(order, {{"kind", "PART"}, {"title", "Катушка зажигания под заказ"}, {"quantity", 1},
                               {"priceRub", 4000}, {"costRub", 3000}}).status, 201);
  EXPECT_TRUE(listed("waitingParts"));
  ASSERT_EQ(f.patch(order, {{"status", "CANCELLED"}}).status, 200);
  EXPECT_FALSE(listed("waitingParts"));
}

TEST(CashJournal, ReplayAnswersRepeatedAndChangedReplayIsRefused) {
  Fixture f;
  json order = f.open_order();
  ASSERT_EQ(f.add_line(order, {{"kind", "WORK"}, {"title", "Ремонт"}, {"quantity", 1}, {"priceRub", 5000}}).status, 201);
  // Sending the same body with the same token is a replay: it answers 201 with repeated set and
  // adds no second entry.
  json payment = {{"token", core::new_uuid()}, {"amountRub", 2000}, {"method", "CASH"}, {"advance", false},
                  {"reference", "Чек 15"}};
  Reply first = f.pay(order, payment);
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_FALSE(first.json().contains("repeated"));
  Reply again = f.pay(order, payment);
  EXPECT_EQ(again.status, 201);
  EXPECT_EQ(again.json()["repeated"], true);
  // Changing the amount, the method or adding a note under the same token is refused, and so is
  // reusing the token on the refunds route.
  for (auto change : std::vector<std::pair<const char*, json>>{{"amountRub", 2001}, {"method", "CARD"}, {"note", "x"}}) {
    json changed = payment;
    changed[change.first] = change.second;
    Reply reply = f.pay(order, changed);
    EXPECT_EQ(reply.status, 409) << change.first;
    EXPECT_EQ(reply.json()["error"], "PAYMENT_TOKEN_REUSED");
  }
  EXPECT_EQ(f.pay(order, payment, "refunds").json()["error"], "PAYMENT_TOKEN_REUSED");

  json journal = f.journal(order);
  ASSERT_EQ(journal["entries"].size(), 1u);
  EXPECT_EQ(journal["entries"][0]["reference"], "Чек 15");
  EXPECT_EQ(journal["paidRub"], 2000);
  EXPECT_EQ(journal["dueRub"], 3000);
  // ledgerMatchesCache compares the journal's sum with the paid amount stored on the order row,
  // and the card must show the same 2000 paid and 3000 due.
  EXPECT_EQ(journal["ledgerMatchesCache"], true);
  json card = f.client.get(kOrders + "/" + order["id"].get<std::string>(), f.token).json();
  EXPECT_EQ(card["totals"]["paidRub"], 2000);
  EXPECT_EQ(card["totals"]["dueRub"], 3000);
}

TEST(CashJournal, AnOperationAnswersTheBalanceAfterItAndItsOwnEntryOnly) {
  Fixture f;
  json order = f.open_order();
  ASSERT_EQ(f.add_line(order, {{"kind", "WORK"}, {"title", "Ремонт"}, {"quantity", 1}, {"priceRub", 5000}}).status, 201);
  for (int i = 0; i < 3; ++i) {
    json payment = {{"token", core::new_uuid()}, {"amountRub", 1000}, {"method", "CASH"}, {"advance", false}};
    ASSERT_EQ(f.pay(order, payment).status, 201);
  }
  // After three payments of 1000, a BANK refund of 400 leaves 3000 − 400 = 2600 received.
  json refund = {{"token", core::new_uuid()}, {"amountRub", 400}, {"method", "BANK"}, {"note", "Возврат"}};
  Reply refunded = f.pay(order, refund, "refunds");
  ASSERT_EQ(refunded.status, 201) << refunded.body;
  json answer = refunded.json();
  // The answer carries the journal's balance fields and its own entry, never the full list of
  // entries.
  EXPECT_FALSE(answer.contains("entries"));
  json journal = f.journal(order);
  for (const char* field : {"orderId", "orderNumber", "status", "totalRub", "paidRub", "dueRub", "overpaidRub",
                            "ledgerMatchesCache"}) {
    EXPECT_EQ(answer[field], journal[field]) << field;
  }
  EXPECT_EQ(answer["paidRub"], 2600);
  ASSERT_EQ(journal["entries"].size(), 4u);
  // The refund is the fourth and last entry, and its fields must equal the entry in the answer.
  json stored = journal["entries"][3];
  for (const char* field : {"id", "number", "kind", "amountRub", "method", "createdAt", "note"}) {
    EXPECT_EQ(answer["entry"][field], stored[field]) << field;
  }
  // Replaying the refund returns the same entry and balance instead of recording a second refund.
  Reply replayed = f.pay(order, refund, "refunds");
  EXPECT_EQ(replayed.json()["entry"], answer["entry"]);
  EXPECT_EQ(replayed.json()["paidRub"], 2600);
}

TEST(CashJournal, ConcurrentPaymentsWithOneTokenRecordOneEntry) {
  Fixture f;
  json order = f.open_order();
  ASSERT_EQ(f.add_line(order, {{"kind", "WORK"}, {"title", "Ремонт"}, {"quantity", 1}, {"priceRub", 9000}}).status, 201);
  json payment = {{"token", core::new_uuid()}, {"amountRub", 9000}, {"method", "CARD"}, {"advance", false}};
  constexpr int kRacers = 4;
  std::vector<Reply> replies(kRacers);
  std::vector<std::thread> threads;
  // Four threads post the same body with one token, each writing only its own slot.
  for (int i = 0; i < kRacers; ++i) threads.emplace_back([&, i] { replies[static_cast<std::size_t>(i)] = f.pay(order, payment); });
  for (std::thread& t : threads) t.join();
  int fresh = 0;
  for (const Reply& r : replies) {
    EXPECT_EQ(r.status, 201) << r.body;
    if (!r.json().contains("repeated")) ++fresh;
  }
  // Exactly one answer is fresh, and the journal holds one 9000 entry, leaving nothing due.
  EXPECT_EQ(fresh, 1);
  json journal = f.journal(order);
  EXPECT_EQ(journal["entries"].size(), 1u);
  EXPECT_EQ(journal["paidRub"], 9000);
  EXPECT_EQ(journal["dueRub"], 0);
}

TEST(CashJournal, MoneyRules) {
  Fixture f;
  json order = f.open_order();
  auto op = [&](std::int64_t amount, bool advance, const std::string& kind = "payments") {
    return f.pay(order, {{"token", core::new_uuid()}, {"amountRub", amount}, {"method", "CASH"}, {"advance", advance}},
                 kind);
  };
  // An empty order takes advances up to 1,000,000 in all, and no payment.
  EXPECT_EQ(op(100, false).json()["error"], "PAYMENT_EXCEEDS_DUE");
  EXPECT_EQ(op(999'000, true).status, 201);
  EXPECT_EQ(op(1'001, true).json()["error"], "PAYMENT_EXCEEDS_DUE");
  EXPECT_EQ(op(1'000, true).status, 201);
  // Refunds never exceed what was received.
  EXPECT_EQ(op(1'000'001, false, "refunds").json()["error"], "REFUND_EXCEEDS_PAID");
  EXPECT_EQ(op(995'000, false, "refunds").status, 201);
  ASSERT_EQ(f.add_line(order, {{"kind", "WORK"}, {"title", "Ремонт"}, {"quantity", 1}, {"priceRub", 8000}}).status, 201);
  json journal = f.journal(order);
  // An 8000 work line with 5000 received leaves 3000 due.
  EXPECT_EQ(journal["paidRub"], 5000);
  EXPECT_EQ(journal["dueRub"], 3000);
  // Once the order has lines, advances are capped by the due amount as well: 3001 fails both ways,
  // and 3000 passes.
  EXPECT_EQ(op(3001, false).json()["error"], "PAYMENT_EXCEEDS_DUE");
  EXPECT_EQ(op(3001, true).json()["error"], "PAYMENT_EXCEEDS_DUE");
  EXPECT_EQ(op(3000, false).status, 201);
  // After 3000 more, 8000 has been received, so refunding 8001 is too much.
  EXPECT_EQ(op(8001, false, "refunds").json()["error"], "REFUND_EXCEEDS_PAID");
  // A refund flagged as an advance fails validation.
  EXPECT_EQ(f.pay(order, {{"token", core::new_uuid()}, {"amountRub", 1}, {"method", "CASH"}, {"advance", true}}, "refunds")
                .json()["error"],
            "VALIDATION_ERROR");
  // Each bad field is merged over a valid refund body: a zero amount, a fractional amount, an
  // unknown method, a 151-character reference.
  for (const json& bad : {json{{"amountRub", 0}}, json{{"amountRub", 1500.5}}, json{{"method", "CRYPTO"}},
                          json{{"reference", std::string(151, 'x')}}}) {
    json body = {{"token", core::new_uuid()}, {"amountRub", 10}, {"method", "CASH"}, {"advance", false}};
    body.update(bad);
    EXPECT_EQ(f.pay(order, body, "refunds").json()["error"], "VALIDATION_ERROR") << bad.dump();
  }
  // A cancelled order still refunds but takes no new money.
  ASSERT_EQ(f.patch(order, {{"status", "CANCELLED"}}).status, 200);
  // The cancelled order refuses even a 1-rouble advance but still refunds the whole 8000, leaving
  // 0 received.
  EXPECT_EQ(op(1, true).json()["error"], "ORDER_CANCELLED");
  EXPECT_EQ(op(8000, false, "refunds").status, 201);
  journal = f.journal(order);
  EXPECT_EQ(journal["paidRub"], 0);
  ASSERT_EQ(journal["entries"].size(), 5u);
  EXPECT_EQ(journal["entries"][4]["kind"], "REFUND");
  // Five entries: 999000, 1000, the 995000 refund, 3000 and the 8000 refund; the last is numbered
  // after the first.
  EXPECT_GT(journal["entries"][4]["number"].get<std::int64_t>(), journal["entries"][0]["number"].get<std::int64_t>());
}

TEST(CashJournal, MismatchedBalanceBlocksEveryOperation) {
  Fixture f;
  json order = f.open_order();
  ASSERT_EQ(f.add_line(order, {{"kind", "WORK"}, {"title", "Ремонт"}, {"quantity", 1}, {"priceRub", 3000}}).status, 201);
  ASSERT_EQ(f.pay(order, {{"token", core::new_uuid()}, {"amountRub", 1000}, {"method", "CASH"}, {"advance", false}}).status, 201);
  {
    auto lease = f.world.db().lease();
    // Sets the order's cached paid amount to 1500, which no longer matches the journal's 1000.
    lease->prepare("UPDATE work_orders SET paid_rub = 1500 WHERE id = ?1").bind(1, order["id"].get<std::string>()).run();
  }
  EXPECT_EQ(f.journal(order)["ledgerMatchesCache"], false);
  // While the two disagree, both routes refuse and record nothing, so the journal keeps its single
  // entry.
  for (const char* kind : {"payments", "refunds"}) {
    Reply reply = f.pay(order, {{"token", core::new_uuid()}, {"amountRub", 100}, {"method", "CASH"}, {"advance", false}}, kind);
    EXPECT_EQ(reply.json()["error"], "PAYMENT_LEDGER_MISMATCH") << kind;
  }
  EXPECT_EQ(f.journal(order)["entries"].size(), 1u);
}

// Builds a body with the boundary XBOUNDARY from (name, file name, type, data) parts; an empty
// file name or type leaves out that attribute or header, so plain text fields come out as bare
// parts.
std::string multipart(const std::vector<std::tuple<std::string, std::string, std::string, std::string>>& parts) {
  std::string body;
  for (const auto& [name, file, type, data] : parts) {
    body += "--XBOUNDARY\r\nContent-Disposition: form-data; name=\"" + name + "\"";
    if (!file.empty()) body += "; filename=\"" + file + "\"";
    body += "\r\n";
    if (!type.empty()) body += "Content-Type: " + type + "\r\n";
    body += "\r\n" + data + "\r\n";
  }
  return body + "--XBOUNDARY--\r\n";
}

TEST(OrderPhotos, StoredForTheStationOnlyWithTypeAndSizeChecks) {
  Fixture f;
  json order = f.open_order();
  std::string path = kOrders + "/" + order["id"].get<std::string>() + "/photos";
  std::vector<std::string> headers = {"Content-Type: multipart/form-data; boundary=XBOUNDARY",
                                      "Authorization: Bearer " + f.token};
  // Eight signature bytes and 64 filler bytes, a small photo that the server stores and serves
  // back as image/png.
  std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(64, '\x01');
  Reply stored = f.client.send("POST", path, multipart({{"photo", "a.png", "image/png", png}, {"caption", "", "", "Бампер"}}),
                               headers);
  ASSERT_EQ(stored.status, 201) << stored.body;
  std::string photo = stored.json()["id"];

  // The bytes come back unchanged with type image/png, and only with a bearer.
  Reply picture = f.client.get(path + "/" + photo, f.token);
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.body, png);
  EXPECT_EQ(picture.header("content-type"), "image/png");
  EXPECT_EQ(f.client.get(path + "/" + photo).status, 401);
  json card = f.client.get(kOrders + "/" + order["id"].get<std::string>(), f.token).json();
  ASSERT_EQ(card["photos"].size(), 1u);
  EXPECT_EQ(card["photos"][0]["caption"], "Бампер");

  std::string long_caption;
  // 201 repetitions of a two-byte UTF-8 letter: 201 characters, 402 bytes.
  for (int i = 0; i < 201; ++i) long_caption += "Ж";
  struct Bad {
    std::string body;
    long status;
    const char* code;
  } bad[] = {
      {multipart({{"photo", "a.png", "image/png", "<svg onload=alert(1)>"}}), 415, "IMAGE_TYPE_NOT_ALLOWED"},
      {multipart({{"photo", "big.jpg", "image/jpeg", "\xFF\xD8\xFF" + std::string(8 * 1024 * 1024, 'x')}}), 413,
       "PHOTO_TOO_LARGE"},
      {multipart({{"caption", "", "", "без файла"}}), 400, "PHOTO_REQUIRED"},
      {"not a multipart body", 400, "INVALID_MULTIPART"},
      // Stray UTF-8 continuation bytes once counted as no characters at all.
      {multipart({{"photo", "a.png", "image/png", png}, {"caption", "", "", std::string(7 * 1024 * 1024, '\x80')}}),
       400, "VALIDATION_ERROR"},
      {multipart({{"photo", "a.png", "image/png", png}, {"caption", "", "", "\xC0\xAF"}}), 400, "VALIDATION_ERROR"},
      {multipart({{"photo", "a.png", "image/png", png}, {"caption", "", "", long_caption}}), 400,
       "VALIDATION_ERROR"},
  };
  for (const Bad& b : bad) {
    Reply reply = f.client.send("POST", path, b.body, headers);
    EXPECT_EQ(reply.status, b.status) << b.code;
    EXPECT_EQ(reply.json()["error"], b.code);
  }
  // One photo is already stored, so eleven more make twelve and the next upload hits the limit;
  // parts without a content type are accepted.
  for (int i = 1; i < 12; ++i) ASSERT_EQ(f.client.send("POST", path, multipart({{"photo", "a.png", "", png}}), headers).status, 201);
  EXPECT_EQ(f.client.send("POST", path, multipart({{"photo", "a.png", "", png}}), headers).json()["error"],
            "PHOTO_LIMIT_REACHED");
}

TEST(OrderList, CarriesAppointmentsLinesAndTotalsForEveryOrder) {
  Fixture f;
  json list = f.client.get(kOrders, f.token).json();
  ASSERT_TRUE(list.is_array());
  std::set<std::string> statuses;
  // Walks every order in the shared database, seed included, and compares each register entry with
  // its card.
  for (const json& order : list) {
    statuses.insert(order["status"]);
    EXPECT_TRUE(order["appointment"].is_object());
    EXPECT_TRUE(order["totals"].contains("dueRub"));
    json card = f.client.get(kOrders + "/" + order["id"].get<std::string>(), f.token).json();
    // The register carries the two sums its readers show, the card all of them.
    EXPECT_EQ(order["totals"], json({{"totalRub", card["totals"]["totalRub"]}, {"dueRub", card["totals"]["dueRub"]}}))
        << order["number"];
    EXPECT_EQ(card["lines"].size(), order["lines"].size());
  }
  // The shared database must hold orders in all five statuses.
  for (const char* status : {"OPEN", "IN_PROGRESS", "READY", "CLOSED", "CANCELLED"}) EXPECT_TRUE(statuses.count(status)) << status;
}

}  // namespace
}  // namespace crmapi::testing
