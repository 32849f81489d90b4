/*
 * Exercises the stock procurement HTTP API end to end through a shared test World. Each test
 * builds a Fixture that logs in as the demo station owner and creates its own supplier, then
 * places purchase orders, receives them into batches, counts, writes off, returns and refunds
 * through JSON requests. Fixture helpers chain. order() posts an order and re-reads it from the
 * procurement listing. batch_of() orders and fully receives one line, then finds the batch that
 * receipt made. returned_document() returns a whole batch and finds the resulting document in
 * financials. Several tests send parallel requests, each thread with its own client, to check that
 * limits hold under concurrency. Repeating a token must answer repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "core/crypto.h"
#include "core/time.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Every stock call below is relative to this path; work orders, reservations and the dashboard use
// other paths.
const std::string kStock = "/partner/native-crm/stock";

// A fresh item and supplier of the demo station for each test; nothing shared with other tests.
struct Fixture {
  // Members are initialised in declaration order, so world, token and client must stay above
  // supplier_id: new_supplier() already uses client and token.
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  Client client = world.client();
  std::string supplier_id = new_supplier();

  // Every POST here goes under kStock and carries the owner's bearer token.
  Reply post(const std::string& path, const json& body) const { return client.post_json(kStock + path, body, token); }

  std::string new_supplier() {
    // The random suffix keeps the name unique per test, since the directory test shows the server
    // refuses a repeated supplier name.
    Reply reply = client.post_json(kStock + "/suppliers", {{"name", "Поставщик " + core::new_uuid().substr(0, 8)}}, token);
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
    // that returns a value; a failure is recorded and the test goes on.
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json()["supplier"]["id"];
  }
  json new_item() {
    // Each item gets a random SKU and no minimum stock; the batch cost comes from the order line,
    // not from purchaseRub, as the receipt test shows with 120 against 100.
    json body = {{"sku", "P-" + core::new_uuid().substr(0, 8)}, {"title", "Деталь закупки"}, {"category", "FILTERS"},
                 {"unit", "шт"}, {"purchaseRub", 100}, {"saleRub", 150}, {"minStock", 0}};
    Reply reply = post("/items", body);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json()["item"];
  }
  // A purchase order with one line per (item, quantity, unit cost); answers the order as listed.
  json order(const std::vector<std::tuple<json, int, int>>& lines) {
    // The number is randomised because a reused purchase number is refused (see the directory
    // test).
    json body = {{"supplierId", supplier_id}, {"number", "ЗП-" + core::new_uuid().substr(0, 10)}, {"note", ""}, {"lines", json::array()}};
    for (const auto& [item, quantity, cost] : lines) {
      body["lines"].push_back({{"itemId", item["id"]}, {"quantity", quantity}, {"unitCostRub", cost}});
    }
    Reply reply = post("/purchase-orders", body);
    EXPECT_EQ(reply.status, 201) << reply.body;
    // The answer is the order as the procurement listing shows it, not the creation reply, so
    // callers get line ids, receivedQty and status in listing form; it is null if the order is not
    // listed.
    return listed("orders", reply.json()["id"]);
  }
  json procurement() const { return client.get(kStock + "/procurement", token).json(); }
  // Linear search of one array of the procurement answer by id; answers null json when nothing
  // matches.
  json listed(const char* list, const json& id) const {
    json answer1 = procurement();
    for (const json& entry : answer1[list]) {
      if (entry["id"] == id) return entry;
    }
    return nullptr;
  }
  // Each call gets a fresh operation token unless one is passed; passing the same token twice is
  // how the tests provoke a repeated receipt.
  Reply receive(const json& order, const json& lines, const std::string& op = core::new_uuid()) const {
    return post("/purchase-orders/" + order["id"].get<std::string>() + "/receive", {{"token", op}, {"lines", lines}});
  }
  // Receives the whole first line of a new order and answers the batch it made.
  json batch_of(const json& item, int quantity, int cost) {
    // The batch is matched by the id of the order line it came from, since each delivery of a line
    // makes its own batch.
    json placed = order({{item, quantity, cost}});
    Reply reply = receive(placed, {{{"lineId", placed["lines"][0]["id"]}, {"quantity", quantity}}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    json answer2 = procurement();
    for (const json& batch : answer2["batches"]) {
      if (batch["purchaseOrderLineId"] == placed["lines"][0]["id"]) return batch;
    }
    return nullptr;
  }
  // Reads the live onHand, reserved, barcode and title figures from the warehouse view rather than
  // the procurement listing.
  json item(const json& item) const {
    return client.get(kStock + "/warehouse/items/" + item["id"].get<std::string>(), token).json()["item"];
  }
  // A count sets the item's stock to counted; the server records previousQty and the delta between
  // them.
  Reply count(const json& item, int counted, const std::string& op = core::new_uuid()) const {
    return post("/counts", {{"itemId", item["id"]}, {"countedQty", counted}, {"note", ""}, {"token", op}});
  }
  // The token is always fresh, so a return made through this helper is never treated as a replay.
  Reply give_back(const json& batch, int quantity, const std::string& note = "Брак") const {
    return post("/batches/" + batch["id"].get<std::string>() + "/return", {{"token", core::new_uuid()}, {"quantity", quantity}, {"note", note}});
  }
  // Carries the documents, allocations and summary arrays the refund and cost tests search.
  json financials() const { return client.get(kStock + "/financials", token).json(); }
  json document(const std::string& id) const {
    json answer3 = financials();
    for (const json& doc : answer3["documents"]) {
      if (doc["id"] == id) return doc;
    }
    return nullptr;
  }
  json reserve(const json& item, int quantity) {
    // Reserving needs a work order and a work order needs an appointment, so this books one, opens
    // an order on it and reserves quantity units; any 2xx status counts as success. Answers the
    // created order so a test can later close it.
    std::string appointment = make_appointment();
    Reply made = client.post_json("/partner/native-crm/orders", {{"appointmentId", appointment}}, token);
    EXPECT_EQ(made.status, 201) << made.body;
    Reply reply = client.post_json("/partner/native-crm/orders/" + made.json()["id"].get<std::string>() + "/stock/reservations",
                                   {{"itemId", item["id"]}, {"quantity", quantity}}, token);
    EXPECT_EQ(reply.status / 100, 2) << reply.body;
    return made.json();
  }
  // An appointment after every other of the first bay, so that it overlaps none.
  std::string make_appointment() {
    // Writes straight to the database through a leased connection instead of going through the
    // API.
    auto lease = world.db().lease();
    std::string station = world.demo().station_id;
    // Any resource of kind POST of the demo station serves as the bay.
    auto bay = lease->prepare("SELECT id FROM resources WHERE station_id = ?1 AND kind = 'POST' LIMIT 1");
    bay.bind(1, station);
    bay.step();
    std::string resource = bay.text(0);
    bay.run();
    auto last_end = lease->prepare("SELECT MAX(ends_at) FROM appointments WHERE resource_id = ?1");
    last_end.bind(1, resource);
    // Start one hour from now, or one hour after the latest end on that bay if later. Example: now
    // N and latest end N + 5 h give a start of N + 6 h and an end of N + 7 h, so repeated calls
    // never overlap on this bay.
    std::int64_t starts = core::now_ms() + 3600 * 1000;
    // MAX over no rows yields a single NULL row, which is_null catches so the default start
    // stands.
    if (last_end.step() && !last_end.is_null(0)) starts = std::max(starts, last_end.integer(0) + 3600 * 1000);
    last_end.run();
    std::string id = core::new_uuid();
    // The branch is the station's earliest-created one; created_at and updated_at share parameter
    // 6.
    lease->prepare(
             "INSERT INTO appointments (id, station_id, branch_id, resource_id, starts_at, ends_at, status, client_name, "
             "created_at, updated_at) VALUES (?1, ?2, (SELECT id FROM branches WHERE station_id = ?2 ORDER BY created_at LIMIT 1), "
             "?3, ?4, ?5, 'CONFIRMED', 'Закупки Тест', ?6, ?6)")
        .bind(1, id).bind(2, station).bind(3, resource).bind(4, starts).bind(5, starts + 3600 * 1000)
        .bind(6, core::now_ms()).run();
    return id;
  }
};

TEST(ProcurementReceipt, RaisesStockOncePerTokenAndNeverBeyondTheAwaitedQuantity) {
  Fixture f;
  json item = f.new_item();
  json placed = f.order({{item, 5, 120}});
  json line = placed["lines"][0];
  std::string op = core::new_uuid();
  // Receives 3 of 5 with a token, then replays the same token: the server answers repeated and
  // stock stays at 3.
  Reply first = f.receive(placed, {{{"lineId", line["id"]}, {"quantity", 3}, {"batchCode", "L-1"}}}, op);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json()["status"], "PARTIAL");
  Reply replay = f.receive(placed, {{{"lineId", line["id"]}, {"quantity", 3}, {"batchCode", "L-1"}}}, op);
  EXPECT_EQ(replay.json()["repeated"], true);
  EXPECT_EQ(f.item(item)["onHand"], 3);

  // Each refused case runs against the same order with 2 units still awaited; the onHand check
  // after the loop shows no refused receipt moved stock.
  struct Case {
    const char* what;
    json lines;
    long status;
    const char* error;
  } cases[] = {
      {"beyond the awaited rest", {{{"lineId", line["id"]}, {"quantity", 3}}}, 409, "RECEIPT_EXCEEDS_ORDERED"},
      {"one line twice in one receipt", {{{"lineId", line["id"]}, {"quantity", 2}}, {{"lineId", line["id"]}, {"quantity", 1}}}, 409, "RECEIPT_EXCEEDS_ORDERED"},
      {"a line of another order", {{{"lineId", core::new_uuid()}, {"quantity", 1}}}, 404, "PURCHASE_LINE_NOT_FOUND"},
      {"zero units", {{{"lineId", line["id"]}, {"quantity", 0}}}, 400, "VALIDATION_ERROR"},
      {"no lines", json::array(), 400, "VALIDATION_ERROR"},
  };
  // In the second case 2 and 1 each fit within the 2 left but together make 3, so lines of one
  // receipt are summed before the limit is checked.
  for (const Case& c : cases) {
    Reply reply = f.receive(placed, c.lines);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    EXPECT_EQ(reply.json()["error"], c.error) << c.what;
  }
  EXPECT_EQ(f.item(item)["onHand"], 3);

  // The last 2 units complete the line, so the order turns RECEIVED and refuses any further
  // receipt as not open.
  Reply rest = f.receive(placed, {{{"lineId", line["id"]}, {"quantity", 2}}});
  ASSERT_EQ(rest.status, 200) << rest.body;
  EXPECT_EQ(rest.json()["status"], "RECEIVED");
  EXPECT_EQ(f.receive(placed, {{{"lineId", line["id"]}, {"quantity", 1}}}).json()["error"], "PURCHASE_NOT_OPEN");
  EXPECT_EQ(f.item(item)["onHand"], 5);
  // Both deliveries made their own batch, each at the order's 120 rather than the item's purchase
  // price of 100.
  int batches = 0;
  json answer4 = f.procurement();
  for (const json& batch : answer4["batches"]) {
    if (batch["purchaseOrderLineId"] == line["id"]) {
      ++batches;
      EXPECT_EQ(batch["unitCostRub"], 120);
    }
  }
  EXPECT_EQ(batches, 2) << "one batch per delivery";
}

TEST(ProcurementReceipt, TwoReceiptsBeyondTheAwaitedQuantityAtOnceOneIsRefused) {
  Fixture f;
  json item = f.new_item();
  json placed = f.order({{item, 5, 90}});
  // Two receipts of 4 against 5 awaited: either alone fits, both would make 8, so exactly one may
  // succeed. The counter is atomic because both threads may increment it; fresh tokens keep them
  // from being replays of each other.
  std::atomic<int> succeeded{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&] {
      Reply reply = f.world.client().post_json(
          kStock + "/purchase-orders/" + placed["id"].get<std::string>() + "/receive",
          {{"token", core::new_uuid()}, {"lines", {{{"lineId", placed["lines"][0]["id"]}, {"quantity", 4}}}}}, f.token);
      if (reply.status == 200) ++succeeded;
      else EXPECT_EQ(reply.json()["error"], "RECEIPT_EXCEEDS_ORDERED") << reply.body;
    });
  }
  // Join before reading the counter and stock, so both replies are in.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(succeeded.load(), 1);
  // onHand and receivedQty of 4 show the refused receipt left no partial effect.
  EXPECT_EQ(f.item(item)["onHand"], 4);
  EXPECT_EQ(f.listed("orders", placed["id"])["lines"][0]["receivedQty"], 4);
}

TEST(ProcurementReceipt, CancellingDropsOnlyTheUnreceivedRest) {
  Fixture f;
  json item = f.new_item();
  json placed = f.order({{item, 6, 100}});
  // Receives 2 of 6, then cancels: the 2 received units stay on hand and on the line, and the
  // cancelled order refuses both another receipt and a second cancel.
  ASSERT_EQ(f.receive(placed, {{{"lineId", placed["lines"][0]["id"]}, {"quantity", 2}}}).status, 200);
  Reply cancelled = f.post("/purchase-orders/" + placed["id"].get<std::string>() + "/cancel", json::object());
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  json after = f.listed("orders", placed["id"]);
  EXPECT_EQ(after["status"], "CANCELLED");
  EXPECT_EQ(after["lines"][0]["receivedQty"], 2);
  EXPECT_EQ(f.item(item)["onHand"], 2);
  EXPECT_EQ(f.receive(placed, {{{"lineId", placed["lines"][0]["id"]}, {"quantity", 1}}}).json()["error"], "PURCHASE_NOT_OPEN");
  EXPECT_EQ(f.post("/purchase-orders/" + placed["id"].get<std::string>() + "/cancel", json::object()).json()["error"],
            "PURCHASE_NOT_OPEN");
}

TEST(ProcurementDirectory, DuplicatesAreRefusedWithTheirCodes) {
  Fixture f;
  json item = f.new_item();
  json placed = f.order({{item, 1, 10}});
  // The supplier's stored name is read back from the listing so the duplicate attempt uses exactly
  // what the server holds.
  json listing = f.procurement();
  std::string supplier_name;
  for (const json& s : listing["suppliers"]) {
    if (s["id"] == f.supplier_id) supplier_name = s["name"];
  }
  ASSERT_FALSE(supplier_name.empty());
  json other = f.new_item();
  // There is no PATCH helper, so the raw send carries the JSON content type and bearer token
  // itself; this gives the other item the barcode the third case tries to reuse.
  ASSERT_EQ(f.client.send("PATCH", kStock + "/items/" + other["id"].get<std::string>(), json{{"barcode", "4600000000017"}}.dump(),
                          {"Content-Type: application/json", "Authorization: Bearer " + f.token}).status, 200);
  // The replies are sent while the array is built, in order, before the loop checks them.
  struct Case {
    const char* what;
    Reply reply;
    const char* error;
  } cases[] = {
      {"supplier name in other case", f.post("/suppliers", {{"name", supplier_name}}), "SUPPLIER_EXISTS"},
      {"purchase number", f.post("/purchase-orders", {{"supplierId", f.supplier_id}, {"number", placed["number"]},
                                                      {"lines", {{{"itemId", item["id"]}, {"quantity", 1}, {"unitCostRub", 1}}}}}),
       "PURCHASE_NUMBER_EXISTS"},
      {"barcode of another item", f.client.send("PATCH", kStock + "/items/" + item["id"].get<std::string>(),
                                                json{{"barcode", "4600000000017"}}.dump(),
                                                {"Content-Type: application/json", "Authorization: Bearer " + f.token}),
       "BARCODE_EXISTS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.reply.status, 409) << c.what << ": " << c.reply.body;
    EXPECT_EQ(c.reply.json()["error"], c.error) << c.what;
  }
  // The barcode stays with its first holder, and the refused PATCH left the second item unchanged,
  // title included.
  EXPECT_EQ(f.item(other)["barcode"], "4600000000017");
  EXPECT_EQ(f.item(item)["barcode"], nullptr);
  EXPECT_EQ(f.item(item)["title"], "Деталь закупки");
}

TEST(ProcurementStock, ReturnAndCountNeverGoBelowReservations) {
  Fixture f;
  json item = f.new_item();
  // 5 units at 200 with 3 reserved leave 2 free.
  json batch = f.batch_of(item, 5, 200);
  f.reserve(item, 3);
  // Cases run in order on shared state, so the refused ones come first. A return of 3 would leave
  // 5 - 3 = 2, below the 3 reserved; 6 exceeds the 5 the batch received; a count of 2 is below 3.
  // The return of 2 leaves 3, and the count of 7 raises stock.
  struct Case {
    const char* what;
    std::function<Reply()> call;
    long status;
    const char* error;
    int on_hand_after;
  } cases[] = {
      {"return into the reservation", [&] { return f.give_back(batch, 3); }, 409, "BELOW_RESERVED", 5},
      {"return beyond the batch", [&] { return f.give_back(batch, 6); }, 409, "RETURN_EXCEEDS_BATCH", 5},
      {"count below reserved", [&] { return f.count(item, 2); }, 409, "BELOW_RESERVED", 5},
      {"return of the free units", [&] { return f.give_back(batch, 2); }, 200, nullptr, 3},
      {"count at the reservation", [&] { return f.count(item, 3); }, 200, nullptr, 3},
      {"count up", [&] { return f.count(item, 7); }, 200, nullptr, 7},
  };
  for (const Case& c : cases) {
    Reply reply = c.call();
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.json()["error"], c.error) << c.what;
    }
    json state = f.item(item);
    EXPECT_EQ(state["onHand"], c.on_hand_after) << c.what;
    EXPECT_EQ(state["reserved"], 3) << c.what;
  }
  // Only the return appears as a batch change, so counts adjust the item, not the batch; 5
  // received minus 2 returned leaves 3.
  json after = f.listed("batches", batch["id"]);
  EXPECT_EQ(after["returnedQty"], 2);
  EXPECT_EQ(after["remainingQty"], 3);
  ASSERT_EQ(after["changes"].size(), 1u);
  EXPECT_EQ(after["changes"][0]["kind"], "PURCHASE_RETURN");
}

TEST(ProcurementStock, ACountTakesItsDeltaInsideItsTransactionAndKeepsItsToken) {
  Fixture f;
  json item = f.new_item();
  f.batch_of(item, 4, 100);
  std::string op = core::new_uuid();
  // Same token and figure is a repeat; same token with another figure is refused, so a token stays
  // bound to its count.
  ASSERT_EQ(f.count(item, 6, op).status, 200);
  EXPECT_EQ(f.count(item, 6, op).json()["repeated"], true);
  EXPECT_EQ(f.count(item, 5, op).json()["error"], "COUNT_TOKEN_REUSED");
  EXPECT_EQ(f.count(json{{"id", core::new_uuid()}}, 1).json()["error"], "STOCK_ITEM_NOT_FOUND");
  EXPECT_EQ(f.item(item)["onHand"], 6);

  // Counts sent at once, each to its own figure: every delta is read in its own transaction, so the
  // recorded deltas always chain from one count to the next.
  std::vector<std::thread> threads;
  // counted is captured by copy because the loop variable is a new object each iteration and may
  // be gone when the thread runs.
  for (int counted : {1, 9, 3, 8}) {
    threads.emplace_back([&, counted] {
      Reply reply = f.world.client().post_json(
          kStock + "/counts", {{"itemId", item["id"]}, {"countedQty", counted}, {"note", ""}, {"token", core::new_uuid()}}, f.token);
      EXPECT_EQ(reply.status, 200) << reply.body;
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<json> mine;
  json answer5 = f.procurement();
  for (const json& c : answer5["counts"]) {
    // Front insertion reverses the listing order so the chain checks below read oldest first. Five
    // counts belong to this item: the first count of 6 and the four parallel ones; the repeat and
    // the refused reuse made no record.
    if (c["item"]["id"] == item["id"]) mine.insert(mine.begin(), c);
  }
  ASSERT_EQ(mine.size(), 5u);
  for (std::size_t i = 0; i < mine.size(); ++i) {
    // Example: previous 6 and counted 9 give delta 3, and the next count's previous must then be
    // 9.
    EXPECT_EQ(mine[i]["delta"].get<double>(), mine[i]["countedQty"].get<double>() - mine[i]["previousQty"].get<double>());
    if (i > 0) {
      EXPECT_EQ(mine[i]["previousQty"], mine[i - 1]["countedQty"]);
    }
  }
  // The last count in the chain is the one that set the final stock.
  EXPECT_EQ(f.item(item)["onHand"], mine.back()["countedQty"]);
}

TEST(ProcurementCost, OutgoingStockTakesOldStockThenBatchesOldestFirst) {
  Fixture f;
  json item = f.new_item();
  ASSERT_EQ(f.count(item, 2).status, 200);  // stock from before batches: no price
  // Stock is now 2 unpriced, then 3 at 100, then 4 at 150.
  json older = f.batch_of(item, 3, 100);
  json newer = f.batch_of(item, 4, 150);
  // Writing off 6 takes the 2 unpriced first, then all 3 of the older batch (300) and 1 of the
  // newer (150), leaving the newer 3.
  Reply written = f.post("/warehouse/write-off", {{"itemId", item["id"]}, {"quantity", 6}, {"note", "Брак"}, {"token", core::new_uuid()}});
  ASSERT_EQ(written.status, 200) << written.body;

  EXPECT_EQ(f.listed("batches", older["id"])["remainingQty"], 0);
  EXPECT_EQ(f.listed("batches", newer["id"])["remainingQty"], 3);
  json money = f.financials();
  std::vector<std::tuple<json, json, json>> taken;  // batch id, quantity, cost
  for (const json& a : money["allocations"]) {
    // Front insertion reverses the listing so the rows compare against expected in the order they
    // were taken.
    if (a["item"]["sku"] == item["sku"]) taken.insert(taken.begin(), std::make_tuple(a["batchId"], a["quantity"], a["totalCostRub"]));
  }
  // The unpriced part has no batch id and no cost, so both are null.
  std::vector<std::tuple<json, json, json>> expected = {std::make_tuple(json(nullptr), json(2), json(nullptr)),
                                                        std::make_tuple(older["id"], json(3), json(300)),
                                                        std::make_tuple(newer["id"], json(1), json(150))};
  EXPECT_EQ(taken, expected);

  // A reserved unit consumed by closing its order is taken from the newer batch now.
  json order = f.reserve(item, 1);
  // Moves the order through READY to CLOSED; closing is what consumes the reserved unit.
  auto set_status = [&](const char* status) {
    return f.client.send("PATCH", "/partner/native-crm/orders/" + order["id"].get<std::string>(), json{{"status", status}}.dump(),
                         {"Content-Type: application/json", "Authorization: Bearer " + f.token});
  };
  ASSERT_EQ(set_status("READY").status, 200);
  ASSERT_EQ(set_status("CLOSED").status, 200);
  // The newer batch had 3; the consumed unit leaves 2.
  EXPECT_EQ(f.listed("batches", newer["id"])["remainingQty"], 2);
  json row;
  // The order's summary row must show the consumed unit priced at the newer batch's 150, with
  // nothing unpriced.
  json summary = f.financials()["summary"];
  for (const json& r : summary) {
    if (r["orderId"] == order["id"]) row = r;
  }
  ASSERT_TRUE(row.is_object());
  EXPECT_EQ(row["kind"], "CONSUMED");
  EXPECT_EQ(row["pricedQty"], 1);
  EXPECT_EQ(row["pricedRub"], 150);
  EXPECT_EQ(row["unpricedQty"], 0);
}

// The answer is written row by row: each order must carry only its own lines and each batch only the
// write-offs and returns taken from it, with the members the screens read.
TEST(ProcurementAnswer, EachOrderCarriesItsOwnLinesAndEachBatchItsOwnChanges) {
  Fixture f;
  json first = f.new_item();
  json second = f.new_item();
  // Two orders share the second item at different costs, so a line or batch attached to the wrong
  // order shows up as a wrong cost or quantity.
  json older = f.order({{first, 2, 100}, {second, 5, 40}});
  json newer = f.order({{second, 1, 45}});
  // The older order gets 2 of 2 and 3 of 5, so it stays PARTIAL; the newer gets its single unit
  // and becomes RECEIVED.
  ASSERT_EQ(f.receive(older, {{{"lineId", older["lines"][0]["id"]}, {"quantity", 2}}, {{"lineId", older["lines"][1]["id"]}, {"quantity", 3}}}).status,
            200);
  ASSERT_EQ(f.receive(newer, {{{"lineId", newer["lines"][0]["id"]}, {"quantity", 1}}}).status, 200);
  json answer = f.procurement();
  // Captures answer by reference, so after answer is reassigned below, the same helpers search the
  // fresh listing. Answers a copy of the first match, or null json.
  auto find = [&](const char* list, const std::function<bool(const json&)>& match) {
    for (const json& entry : answer[list]) {
      if (match(entry)) return entry;
    }
    return json(nullptr);
  };
  auto by_id = [&](const char* list, const json& id) { return find(list, [&](const json& e) { return e["id"] == id; }); };
  auto batch_of_line = [&](const json& line) { return find("batches", [&](const json& b) { return b["purchaseOrderLineId"] == line["id"]; }); };

  json newer_listed = by_id("orders", newer["id"]);
  json older_listed = by_id("orders", older["id"]);
  ASSERT_TRUE(newer_listed.is_object() && older_listed.is_object());
  // Flattens each line to sku, ordered, received and unit cost, in listing order.
  auto line_view = [](const json& order) {
    std::vector<std::tuple<json, json, json, json>> out;  // sku, ordered, received, unit cost
    for (const json& l : order["lines"]) out.emplace_back(l["item"]["sku"], l["quantity"], l["receivedQty"], l["unitCostRub"]);
    return out;
  };
  using Line = std::tuple<json, json, json, json>;
  EXPECT_EQ(line_view(older_listed), (std::vector<Line>{{first["sku"], 2, 2, 100}, {second["sku"], 5, 3, 40}}));
  EXPECT_EQ(line_view(newer_listed), (std::vector<Line>{{second["sku"], 1, 1, 45}}));
  EXPECT_EQ(older_listed["status"], "PARTIAL");
  EXPECT_EQ(newer_listed["status"], "RECEIVED");
  for (const char* member : {"id", "number", "status", "createdAt", "supplier", "lines"}) EXPECT_TRUE(older_listed.contains(member)) << member;
  EXPECT_EQ(older_listed["supplier"]["id"], f.supplier_id);
  json line = older_listed["lines"][1];
  // A line's item must be exactly id, sku and title, with no further members.
  EXPECT_EQ(line["item"], (json{{"id", second["id"]}, {"sku", second["sku"]}, {"title", second["title"]}}));
  EXPECT_EQ(line["returnedQty"], 0);

  // Batch of the second item's line in the older order: 3 received at 40.
  json returned_from = batch_of_line(older_listed["lines"][1]);
  ASSERT_TRUE(returned_from.is_object());
  ASSERT_EQ(f.give_back(returned_from, 2).status, 200);
  // Re-read after the return; the helpers see the new answer through their reference to it.
  answer = f.procurement();
  returned_from = batch_of_line(older_listed["lines"][1]);
  json untouched = batch_of_line(older_listed["lines"][0]);
  json later = batch_of_line(newer_listed["lines"][0]);
  ASSERT_TRUE(returned_from.is_object() && untouched.is_object() && later.is_object());
  EXPECT_EQ(returned_from["item"]["sku"], second["sku"]);
  // 3 received minus 2 returned leaves 1; no batchCode was sent with the receipt, so it is null.
  EXPECT_EQ(returned_from["receivedQty"], 3);
  EXPECT_EQ(returned_from["returnedQty"], 2);
  EXPECT_EQ(returned_from["remainingQty"], 1);
  EXPECT_EQ(returned_from["unitCostRub"], 40);
  EXPECT_EQ(returned_from["batchCode"], nullptr);
  ASSERT_EQ(returned_from["changes"].size(), 1u);
  EXPECT_EQ(returned_from["changes"][0]["kind"], "PURCHASE_RETURN");
  EXPECT_EQ(returned_from["changes"][0]["quantity"], 2);
  // The return touched only its own batch; the other two list no changes.
  EXPECT_EQ(untouched["changes"], json::array());
  EXPECT_EQ(later["changes"], json::array());
  EXPECT_EQ(later["item"]["sku"], second["sku"]);
  EXPECT_EQ(later["remainingQty"], 1);
}

// A return document of `quantity` units at 100 ₽ from a new batch.
json returned_document(Fixture& f, int quantity, const std::string& note = "Брак") {
  json item = f.new_item();
  json batch = f.batch_of(item, quantity, 100);
  Reply reply = f.give_back(batch, quantity, note);
  EXPECT_EQ(reply.status, 200) << reply.body;
  // The document is found in financials by the id in the return reply, so the caller gets the
  // listed form with status, totals and refunds; 10 units give 1000.
  return f.document(reply.json()["document"]["id"]);
}

TEST(ProcurementRefunds, NeverExceedTheOutstandingSumEvenAtOnce) {
  Fixture f;
  // 10 units at 100 make a 1000 document awaiting refund.
  json doc = returned_document(f, 10);
  ASSERT_EQ(doc["status"], "AWAITING_REFUND");
  ASSERT_EQ(doc["totalRub"], 1000);
  const std::string path = "/return-documents/" + doc["id"].get<std::string>() + "/refunds";
  std::atomic<int> succeeded{0};
  std::vector<std::thread> threads;
  // Two refunds of 600 at once: each fits the 1000 alone, together they make 1200, so one must be
  // refused.
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&] {
      Reply reply = f.world.client().post_json(kStock + path, {{"token", core::new_uuid()}, {"amountRub", 600}, {"method", "BANK"}}, f.token);
      if (reply.status == 200) ++succeeded;
      else EXPECT_EQ(reply.json()["error"], "REFUND_EXCEEDS_OUTSTANDING") << reply.body;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(succeeded.load(), 1);
  json partial = f.document(doc["id"]);
  EXPECT_EQ(partial["status"], "PARTIAL");
  EXPECT_EQ(partial["creditedRub"], 600);

  // With 600 paid, the 400 rest settles the document; repeating the same body and token answers
  // repeated and adds no third refund.
  std::string op = core::new_uuid();
  json rest = {{"token", op}, {"amountRub", 400}, {"method", "CASH"}, {"reference", "ПКО 7"}};
  ASSERT_EQ(f.post(path, rest).status, 200);
  EXPECT_EQ(f.post(path, rest).json()["repeated"], true);
  json settled = f.document(doc["id"]);
  EXPECT_EQ(settled["status"], "SETTLED");
  EXPECT_EQ(settled["creditedRub"], 1000);
  EXPECT_EQ(settled["refunds"].size(), 2u);
  // Nothing is outstanding, so even 1 is refused.
  EXPECT_EQ(f.post(path, {{"token", core::new_uuid()}, {"amountRub", 1}, {"method", "BANK"}}).json()["error"],
            "REFUND_EXCEEDS_OUTSTANDING");
  EXPECT_EQ(f.post("/return-documents/" + core::new_uuid() + "/refunds", {{"token", core::new_uuid()}, {"amountRub", 1}, {"method", "BANK"}})
                .json()["error"],
            "RETURN_DOCUMENT_NOT_FOUND");
}

TEST(ProcurementRefunds, ABankRowCountsOncePerAccountAndOperation) {
  Fixture f;
  // Two documents of 500 each; the second shows that one bank row cannot be applied to another
  // document.
  json doc = returned_document(f, 5);
  json other_doc = returned_document(f, 5);
  const std::string path = "/return-documents/" + doc["id"].get<std::string>() + "/bank-import";
  // A random account keeps this run's rows apart from other runs, since imports are deduplicated
  // by account and transaction.
  std::string account = "Счёт " + core::new_uuid().substr(0, 6);
  json row = {{"accountKey", account}, {"transactionId", "OP-1001"}, {"transactionDate", "2026-02-28"}, {"amountRub", 200},
              {"counterparty", "ООО Поставщик"}};
  std::atomic<int> fresh{0};
  std::vector<std::thread> threads;
  // The same row sent twice at once: both get 200, but only one is fresh and credits 200.
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&] {
      Reply reply = f.world.client().post_json(kStock + path, row, f.token);
      EXPECT_EQ(reply.status, 200) << reply.body;
      if (reply.json()["repeated"] == false) ++fresh;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(fresh.load(), 1);
  EXPECT_EQ(f.document(doc["id"])["creditedRub"], 200);

  // Copies the base row and overrides the given members; json update replaces top-level keys.
  auto with = [&](json changes) {
    json changed = row;
    changed.update(changes);
    return changed;
  };
  // Except the two duplicate cases, each uses a new transactionId so it is judged on its own field
  // rather than as a repeat. 500 - 200 = 300 remain, so 301 is refused.
  struct Case {
    const char* what;
    std::string path;
    json body;
    long status;
    const char* error;
  } cases[] = {
      {"same row, other amount", path, with({{"amountRub", 300}}), 409, "BANK_ROW_ALREADY_IMPORTED"},
      {"same row, other document", "/return-documents/" + other_doc["id"].get<std::string>() + "/bank-import", row, 409,
       "BANK_ROW_ALREADY_IMPORTED"},
      {"date that does not exist", path, with({{"transactionId", "OP-2001"}, {"transactionDate", "2026-02-31"}}), 400, "BAD_BANK_ROW"},
      {"short account key", path, with({{"accountKey", "abc"}, {"transactionId", "OP-2002"}}), 400, "BAD_BANK_ROW"},
      {"zero amount", path, with({{"amountRub", 0}, {"transactionId", "OP-2003"}}), 400, "BAD_BANK_ROW"},
      {"above the outstanding sum", path, with({{"amountRub", 301}, {"transactionId", "OP-2004"}}), 409, "REFUND_EXCEEDS_OUTSTANDING"},
      {"unknown document", "/return-documents/" + core::new_uuid() + "/bank-import", with({{"transactionId", "OP-2005"}}), 404,
       "RETURN_DOCUMENT_NOT_FOUND"},
  };
  for (const Case& c : cases) {
    Reply reply = f.post(c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    EXPECT_EQ(reply.json()["error"], c.error) << c.what;
  }
  // No refused case credited anything.
  EXPECT_EQ(f.document(doc["id"])["creditedRub"], 200);
  EXPECT_EQ(f.document(other_doc["id"])["creditedRub"], 0);
  // The same transactionId under another account counts as a new row.
  Reply other_account = f.post(path, with({{"accountKey", account + " 2"}}));
  EXPECT_EQ(other_account.json()["repeated"], false) << other_account.body;
}

TEST(ProcurementRefunds, DocumentCsvQuotesEveryValueAndGuardsFormulas) {
  Fixture f;
  // The note starts with = and contains quotes, to test both the formula guard and quote escaping.
  json doc = returned_document(f, 2, "=HYPERLINK(\"x\") брак");
  Reply csv = f.client.get(kStock + "/return-documents/" + doc["id"].get<std::string>() + "/export.csv", f.token);
  ASSERT_EQ(csv.status, 200) << csv.body;
  EXPECT_NE(csv.header("content-type").find("text/csv"), std::string::npos);
  // rfind at position 0 can only match at the start, so this is a starts-with test: the fixed byte
  // prefix, then the quoted first header field ending in a semicolon.
  EXPECT_EQ(csv.body.rfind("\xEF\xBB\xBF\"Документ\";", 0), 0u) << csv.body;
  // Rows end in CRLF, and a data row begins with the quoted document number.
  EXPECT_NE(csv.body.find("\r\n\"" + doc["number"].get<std::string>() + "\";"), std::string::npos);
  // The guarded note gains a leading apostrophe and its inner quotes are doubled.
  EXPECT_NE(csv.body.find(";\"'=HYPERLINK(\"\"x\"\") брак\""), std::string::npos) << csv.body;
  // The 200 of two units at 100 and a 0 must appear as adjacent quoted fields.
  EXPECT_NE(csv.body.find(";\"200\";\"0\";\"200\";"), std::string::npos) << csv.body;
  EXPECT_EQ(f.client.get(kStock + "/return-documents/" + core::new_uuid() + "/export.csv", f.token).status, 404);
}

TEST(ProcurementPrices, TheDashboardComparesTheLastTwoReceiptPrices) {
  Fixture f;
  json item = f.new_item();
  // Receipts at 1000 then 1100 become previous and current, and 100 / 1000 gives a percent of 10.
  f.batch_of(item, 1, 1000);
  f.batch_of(item, 1, 1100);
  json dashboard = f.client.get("/partner/native-crm/dashboard", f.token).json();
  json found;
  for (const json& row : dashboard["supplierPrices"]["items"]) {
    if (row["itemId"] == item["id"]) found = row;
  }
  ASSERT_TRUE(found.is_object()) << dashboard["supplierPrices"].dump();
  EXPECT_EQ(found["previousRub"], 1000);
  EXPECT_EQ(found["currentRub"], 1100);
  EXPECT_EQ(found["percent"], 10);
  EXPECT_EQ(found["sku"], item["sku"]);
}

}  // namespace
}  // namespace crmapi::testing
