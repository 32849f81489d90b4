/*
 * Exercises the partner warehouse API end to end: item creation, receipts, write-offs,
 * relocations, photos, reservations against work orders, listing and lookup. A Fixture logs in as
 * the demo station owner and wraps the HTTP calls, while make_appointment inserts an appointment
 * directly so each test can open a fresh work order on it. Most tests check both the reply and the
 * item's resulting onHand, reserved and available figures together with its movement log, read
 * back oldest first through movements_of. The concurrency tests fire parallel requests from
 * separate clients and expect exactly one of them to take effect.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "core/crypto.h"
#include "core/time.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Base paths for the stock and work-order routes; every request in the file is built by appending
// to one of these.
const std::string kStock = "/partner/native-crm/stock";
const std::string kOrders = "/partner/native-crm/orders";

// Sends a JSON body with any method, such as PATCH, by serialising it and adding the content type
// and bearer header itself.
Reply send_json(const Client& client, const std::string& method, const std::string& path, const json& body,
                const std::string& token) {
  return client.send(method, path, body.dump(), {"Content-Type: application/json", "Authorization: Bearer " + token});
}

// An appointment of the station without a work order, on its own hour of the first bay.
std::string make_appointment(World& world) {
  auto lease = world.db().lease();
  std::string station = world.demo().station_id;
  // Takes the station's first bay of kind POST; step moves onto its row and text(0) reads its id.
  auto bay = lease->prepare("SELECT id FROM resources WHERE station_id = ?1 AND kind = 'POST' LIMIT 1");
  bay.bind(1, station);
  bay.step();
  std::string resource = bay.text(0);
  bay.run();
  auto last_end = lease->prepare("SELECT MAX(ends_at) FROM appointments WHERE resource_id = ?1");
  last_end.bind(1, resource);
  // Starts an hour from now, or an hour after the bay's last appointment ends, so calls made one
  // after another never overlap: if the last ends at T, this one runs from T + 3 600 000 to T + 7
  // 200 000 ms.
  std::int64_t starts = core::now_ms() + 3600 * 1000;
  // MAX over no rows still returns one row holding NULL, hence the is_null test before reading the
  // integer.
  if (last_end.step() && !last_end.is_null(0)) starts = std::max(starts, last_end.integer(0) + 3600 * 1000);
  last_end.run();
  std::string id = core::new_uuid();
  // The branch is the station's oldest one, chosen by the subquery, and the appointment is
  // inserted as CONFIRMED.
  lease->prepare(
           "INSERT INTO appointments (id, station_id, branch_id, resource_id, starts_at, ends_at, status, client_name, "
           "created_at, updated_at) VALUES (?1, ?2, (SELECT id FROM branches WHERE station_id = ?2 ORDER BY created_at LIMIT 1), ?3, ?4, ?5, "
           "'CONFIRMED', 'Склад Тест', ?6, ?6)")
      .bind(1, id).bind(2, station).bind(3, resource).bind(4, starts).bind(5, starts + 3600 * 1000)
      .bind(6, core::now_ms()).run();
  return id;
}

// Members initialise in declaration order, so world is bound before token logs in through it and
// before client is taken from it.
struct Fixture {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  Client client = world.client();

  // Starts from a valid item with a random eight-character SKU suffix so items never clash between
  // tests; json::update replaces or adds the keys in overrides. Returns the item object of the 201
  // answer.
  json new_item(json overrides = json::object()) {
    json body = {{"sku", "T-" + core::new_uuid().substr(0, 8)}, {"title", "Тестовая деталь"}, {"category", "FILTERS"},
                 {"unit", "шт"}, {"purchaseRub", 100}, {"saleRub", 150}, {"minStock", 2}, {"locationCode", "A-01-01"}};
    body.update(overrides);
    Reply reply = client.post_json(kStock + "/items", body, token);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json()["item"];
  }
  // kind is the last path segment: receive, write-off or relocate.
  Reply operation(const std::string& kind, const json& body) {
    return client.post_json(kStock + "/warehouse/" + kind, body, token);
  }
  // Each receipt carries a fresh token, so repeated calls are separate receipts, never replays.
  json receive(const json& item, int quantity) {
    Reply reply = operation("receive", {{"itemId", item["id"]}, {"quantity", quantity}, {"note", ""}, {"token", core::new_uuid()}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json()["item"];
  }
  json item(const json& item) {
    return client.get(kStock + "/warehouse/items/" + item["id"].get<std::string>(), token).json();
  }
  // Every order gets a new appointment of its own, one hour after the previous one on the same
  // bay.
  json open_order() {
    Reply reply = client.post_json(kOrders, {{"appointmentId", make_appointment(world)}}, token);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json();
  }
  // No token is sent, so each call makes a separate reservation.
  Reply reserve(const json& order, const json& item, int quantity) {
    return client.post_json(kOrders + "/" + order["id"].get<std::string>() + "/stock/reservations",
                            {{"itemId", item["id"]}, {"quantity", quantity}}, token);
  }
  Reply set_status(const json& order, const char* status) {
    return send_json(client, "PATCH", kOrders + "/" + order["id"].get<std::string>(), {{"status", status}}, token);
  }
};

// [kind, onHandDelta, reservedDelta] of an item's movements, oldest first.
std::vector<std::tuple<std::string, double, double>> movements_of(const json& answer) {
  std::vector<std::tuple<std::string, double, double>> out;
  // Each movement goes to the front of out, reversing the order in which the answer lists them.
  for (const json& m : answer["movements"]) {
    out.insert(out.begin(), {m["kind"].get<std::string>(), m["onHandDelta"].get<double>(), m["reservedDelta"].get<double>()});
  }
  return out;
}

TEST(StockOperations, ReceiptWriteOffAndRelocationKeepBalancesAndMovements) {
  Fixture f;
  json item = f.new_item();
  json receipt = {{"itemId", item["id"]}, {"quantity", 10}, {"note", "Накладная 15"}, {"token", core::new_uuid()}};
  Reply first = f.operation("receive", receipt);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json()["item"]["onHand"], 10);
  // The identical body with the same token replays the stored result with repeated set and adds
  // nothing: onHand later ends at 10 − 3 = 7, not 17.
  Reply replay = f.operation("receive", receipt);
  EXPECT_EQ(replay.json()["repeated"], true);
  json changed = receipt;
  // The same token with a different quantity, or reused for another operation kind, is refused as
  // TOKEN_REUSED instead of replayed.
  changed["quantity"] = 11;
  EXPECT_EQ(f.operation("receive", changed).json()["error"], "TOKEN_REUSED");
  json other_kind = receipt;
  other_kind["note"] = "Порча";
  EXPECT_EQ(f.operation("write-off", other_kind).json()["error"], "TOKEN_REUSED");

  Reply written = f.operation("write-off", {{"itemId", item["id"]}, {"quantity", 3}, {"note", "Брак"}, {"token", core::new_uuid()}});
  ASSERT_EQ(written.status, 200) << written.body;
  // After writing off 3 of 10, only 7 are available, so a write-off of 8 is refused.
  EXPECT_EQ(f.operation("write-off", {{"itemId", item["id"]}, {"quantity", 8}, {"note", "Брак"}, {"token", core::new_uuid()}})
                .json()["error"],
            "INSUFFICIENT_AVAILABLE_STOCK");
  // Relocating to the cell the item already occupies is refused.
  EXPECT_EQ(f.operation("relocate", {{"itemId", item["id"]}, {"locationCode", "A-01-01"}, {"note", ""}, {"token", core::new_uuid()}})
                .json()["error"],
            "SAME_LOCATION");
  ASSERT_EQ(f.operation("relocate", {{"itemId", item["id"]}, {"locationCode", "B-02-01"}, {"note", "Стеллаж"}, {"token", core::new_uuid()}})
                .status,
            200);

  json answer = f.item(item);
  EXPECT_EQ(answer["item"]["onHand"], 7);
  EXPECT_EQ(answer["item"]["available"], 7);
  EXPECT_EQ(answer["item"]["locationCode"], "B-02-01");
  using M = std::tuple<std::string, double, double>;
  // Refused and replayed calls left no movements; only the three successful operations appear, and
  // the relocation changes neither balance.
  EXPECT_EQ(movements_of(answer), (std::vector<M>{{"RECEIPT", 10, 0}, {"WRITE_OFF", -3, 0}, {"RELOCATE", 0, 0}}));
}

TEST(StockOperations, BadInputIsRefusedWithACodeAndChangesNothing) {
  Fixture f;
  json item = f.new_item();
  f.receive(item, 5);
  struct Case {
    std::string kind;
    json change;
    int status;
    std::string error;
  } cases[] = {
      {"receive", {{"quantity", 0}}, 400, "VALIDATION_ERROR"},
      {"receive", {{"quantity", -2}}, 400, "VALIDATION_ERROR"},
      {"receive", {{"quantity", 1.5}}, 400, "VALIDATION_ERROR"},
      {"receive", {{"quantity", "3"}}, 400, "VALIDATION_ERROR"},
      {"receive", {{"quantity", 100001}}, 400, "VALIDATION_ERROR"},
      {"receive", {{"itemId", "no-such-item"}}, 404, "STOCK_ITEM_NOT_FOUND"},
      {"receive", {{"token", "short"}}, 400, "INVALID_TOKEN"},
      {"write-off", {{"note", ""}}, 400, "VALIDATION_ERROR"},
      {"write-off", {{"quantity", 6}}, 409, "INSUFFICIENT_AVAILABLE_STOCK"},
      {"relocate", {{"locationCode", "A"}}, 400, "VALIDATION_ERROR"},
  };
  // Quantities are refused when zero, negative, fractional, sent as a string, or 100001; a
  // write-off needs a non-empty note and at most the 5 received; relocate refuses the one-letter
  // cell A.
  for (const Case& c : cases) {
    // Each case starts from a body valid for any of the three kinds and overrides one key, so
    // every refusal is caused by that key alone.
    json body = {{"itemId", item["id"]}, {"quantity", 1}, {"note", "Причина"}, {"locationCode", "C-01"}, {"token", core::new_uuid()}};
    body.update(c.change);
    Reply reply = f.operation(c.kind, body);
    EXPECT_EQ(reply.status, c.status) << c.kind << " " << c.change.dump() << " " << reply.body;
    EXPECT_EQ(reply.json()["error"], c.error) << c.kind << " " << c.change.dump();
  }
  // None of the ten refusals changed the balance or logged a movement: only the single receipt
  // remains.
  json answer = f.item(item);
  EXPECT_EQ(answer["item"]["onHand"], 5);
  EXPECT_EQ(answer["movements"].size(), 1u);

  // Items: SKU (any case) and barcode are unique per station; the form's bounds hold.
  json coded = f.new_item({{"barcode", "46000001"}});
  // A second item with the same SKU is refused.
  EXPECT_EQ(f.client.post_json(kStock + "/items", {{"sku", coded["sku"].get<std::string>()}, {"title", "Другая"}, {"category", "OTHER"},
                                                   {"unit", "шт"}, {"purchaseRub", 0}, {"saleRub", 0}, {"minStock", 0}}, f.token)
                .json()["error"],
            "SKU_ALREADY_EXISTS");
  // A duplicate barcode under a fresh SKU is reported with the same SKU_ALREADY_EXISTS code.
  EXPECT_EQ(f.client.post_json(kStock + "/items", {{"sku", "UNIQUE-" + core::new_uuid().substr(0, 6)}, {"title", "Другая"},
                                                   {"category", "OTHER"}, {"unit", "шт"}, {"purchaseRub", 0}, {"saleRub", 0},
                                                   {"minStock", 0}, {"barcode", "46000001"}}, f.token)
                .json()["error"],
            "SKU_ALREADY_EXISTS");
  // Each bad field alone earns BAD_STOCK_ITEM: a category outside the code list, a three-digit
  // barcode, a negative price, a one-character SKU, a fractional minimum.
  for (json bad : {json{{"category", "Фильтры"}}, json{{"barcode", "123"}}, json{{"purchaseRub", -1}}, json{{"sku", "x"}},
                   json{{"minStock", 1.5}}}) {
    json body = {{"sku", "B-" + core::new_uuid().substr(0, 8)}, {"title", "Деталь"}, {"category", "OTHER"}, {"unit", "шт"},
                 {"purchaseRub", 1}, {"saleRub", 1}, {"minStock", 0}};
    body.update(bad);
    Reply reply = f.client.post_json(kStock + "/items", body, f.token);
    EXPECT_EQ(reply.status, 400) << bad.dump();
    EXPECT_EQ(reply.json()["error"], "BAD_STOCK_ITEM") << bad.dump();
  }
  // Register filters are validated as well: an unknown category or status, page 0, a page size of
  // 1000 and a non-numeric page each get 400.
  for (std::string query : {"category=Фильтры", "status=SOON", "page=0", "pageSize=1000", "page=abc"}) {
    EXPECT_EQ(f.client.get(kStock + "/warehouse?" + query, f.token).status, 400) << query;
  }
}

TEST(StockPhotos, TypeBySignatureAndAtMostThreeMegabytes) {
  Fixture f;
  json item = f.new_item();
  std::string path = kStock + "/warehouse/items/" + item["id"].get<std::string>() + "/photo";
  // Builds a one-part multipart body with boundary XB whose declared type and file name both claim
  // PNG, so only the bytes decide acceptance.
  auto upload = [&](const std::string& data) {
    std::string body = "--XB\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"p.png\"\r\n"
                       "Content-Type: image/png\r\n\r\n" + data + "\r\n--XB--\r\n";
    return f.client.send("POST", path, body, {"Content-Type: multipart/form-data; boundary=XB", "Authorization: Bearer " + f.token});
  };
  // The eight-byte PNG signature followed by 64 filler bytes.
  std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(64, '\x01');
  // HTML declared as image/png is refused because its bytes carry no image signature.
  EXPECT_EQ(upload("<html>not a picture</html>").json()["error"], "IMAGE_TYPE_NOT_ALLOWED");
  // A valid signature plus 3 × 1024 × 1024 filler bytes is 3 145 800 bytes in all, over the
  // three-megabyte limit.
  EXPECT_EQ(upload(png + std::string(3 * 1024 * 1024, '\x02')).json()["error"], "PHOTO_TOO_LARGE");
  // Neither refused upload stored anything, so the photo is still 404.
  EXPECT_EQ(f.client.get(path, f.token).status, 404);
  ASSERT_EQ(upload(png).status, 200);
  Reply picture = f.client.get(path, f.token);
  EXPECT_EQ(picture.body, png);
  EXPECT_EQ(picture.header("content-type"), "image/png");
  // The item records its picture under the name photo, not the uploaded p.png.
  EXPECT_EQ(f.item(item)["item"]["imageFileName"], "photo");
}

TEST(StockReservations, CloseConsumesCancelReleasesAndDeletingTheLineReleases) {
  Fixture f;
  json item = f.new_item({{"saleRub", 900}});
  f.receive(item, 6);

  json closing = f.open_order();
  Reply reserved = f.reserve(closing, item, 2);
  ASSERT_EQ(reserved.status, 201) << reserved.body;
  json card = f.client.get(kOrders + "/" + closing["id"].get<std::string>(), f.token).json();
  ASSERT_EQ(card["lines"].size(), 1u);
  EXPECT_EQ(card["lines"][0]["kind"], "PART");
  // The reservation adds a PART line to the order, priced at the item's sale price of 900.
  EXPECT_EQ(card["lines"][0]["priceRub"], 900);
  EXPECT_EQ(card["stockReservations"][0]["status"], "RESERVED");
  // 6 received minus 2 reserved leaves 4 available, so 5 can be neither reserved nor written off.
  EXPECT_EQ(f.reserve(closing, item, 5).json()["error"], "INSUFFICIENT_STOCK");
  EXPECT_EQ(f.operation("write-off", {{"itemId", item["id"]}, {"quantity", 5}, {"note", "x"}, {"token", core::new_uuid()}})
                .json()["error"],
            "INSUFFICIENT_AVAILABLE_STOCK");
  // Any open reservation blocks relocating the item.
  EXPECT_EQ(f.operation("relocate", {{"itemId", item["id"]}, {"locationCode", "Z-9"}, {"note", ""}, {"token", core::new_uuid()}})
                .json()["error"],
            "ITEM_HAS_RESERVATIONS");

  json cancelling = f.open_order();
  ASSERT_EQ(f.reserve(cancelling, item, 1).status, 201);
  json deleting = f.open_order();
  Reply third = f.reserve(deleting, item, 1);
  ASSERT_EQ(third.status, 201);
  json state = f.item(item)["item"];
  // Reservations total 2 + 1 + 1 = 4 of the 6 on hand, leaving 2 available.
  EXPECT_EQ(state["reserved"], 4);
  EXPECT_EQ(state["available"], 2);

  // The order passes through READY before CLOSED; closing consumes its 2 units (onHand 6 → 4),
  // while cancelling and deleting the reserved line each release one.
  ASSERT_EQ(f.set_status(closing, "READY").status, 200);
  ASSERT_EQ(f.set_status(closing, "CLOSED").status, 200);
  ASSERT_EQ(f.set_status(cancelling, "CANCELLED").status, 200);
  // The line id comes from the reservation answer, tying the deleted line to its reservation.
  std::string line = third.json()["reservation"]["lineId"];
  ASSERT_EQ(f.client.send("DELETE", kOrders + "/" + deleting["id"].get<std::string>() + "/lines/" + line, {},
                          {"Authorization: Bearer " + f.token}).status, 200);

  json answer = f.item(item);
  EXPECT_EQ(answer["item"]["onHand"], 4);
  EXPECT_EQ(answer["item"]["reserved"], 0);
  using M = std::tuple<std::string, double, double>;
  // The receipt, three reservations, one consumption and two releases leave onHand 4 and reserved
  // 0.
  EXPECT_EQ(movements_of(answer), (std::vector<M>{{"RECEIPT", 6, 0}, {"RESERVE", 0, 2}, {"RESERVE", 0, 1}, {"RESERVE", 0, 1},
                                                  {"CONSUMED", -2, -2}, {"RELEASE", 0, -1}, {"RELEASE", 0, -1}}));
  json closed = f.client.get(kOrders + "/" + closing["id"].get<std::string>() + "/stock/reservations", f.token).json();
  EXPECT_EQ(closed["reservations"][0]["status"], "CONSUMED");
  // A closed order accepts no further reservations.
  EXPECT_EQ(f.reserve(closing, item, 1).json()["error"], "ORDER_LOCKED");
}

TEST(StockReservations, TokenReplayAndOtherBranch) {
  Fixture f;
  json item = f.new_item();
  f.receive(item, 3);
  json order = f.open_order();
  json body = {{"itemId", item["id"]}, {"quantity", 1}, {"token", core::new_uuid()}};
  std::string path = kOrders + "/" + order["id"].get<std::string>() + "/stock/reservations";
  Reply first = f.client.post_json(path, body, f.token);
  ASSERT_EQ(first.status, 201) << first.body;
  json replay = f.client.post_json(path, body, f.token).json();
  EXPECT_EQ(replay["repeated"], true);
  // A replay returns the original reservation; neither a second line nor a second reservation
  // appears on the card, and reserved stays at 1.
  EXPECT_EQ(replay["reservation"]["id"], first.json()["reservation"]["id"]);
  body["quantity"] = 2;
  EXPECT_EQ(f.client.post_json(path, body, f.token).json()["error"], "TOKEN_REUSED");
  EXPECT_EQ(f.item(item)["item"]["reserved"], 1);
  json card = f.client.get(kOrders + "/" + order["id"].get<std::string>(), f.token).json();
  EXPECT_EQ(card["lines"].size(), 1u);
  EXPECT_EQ(card["stockReservations"].size(), 1u);

  std::string other = core::new_uuid();
  {
    auto lease = f.world.db().lease();
    // Adds a second branch to the demo station directly; an item created with this branchId
    // belongs to it.
    lease->prepare("INSERT INTO branches (id, station_id, name, created_at) VALUES (?1, ?2, 'Второй', ?3)")
        .bind(1, other).bind(2, f.world.demo().station_id).bind(3, core::now_ms()).run();
  }
  json far = f.new_item({{"branchId", other}});
  f.receive(far, 2);
  // The order sits on the station's oldest branch, chosen in make_appointment, so reserving stock
  // of the new branch is refused.
  EXPECT_EQ(f.reserve(order, far, 1).json()["error"], "CROSS_BRANCH_STOCK_RESERVATION");
}

TEST(StockConcurrency, OneTokenSentAtOnceFromSeveralClientsReservesOnce) {
  Fixture f;
  json item = f.new_item();
  f.receive(item, 5);
  json order = f.open_order();
  const std::string path = kOrders + "/" + order["id"].get<std::string>() + "/stock/reservations";
  const json body = {{"itemId", item["id"]}, {"quantity", 2}, {"token", core::new_uuid()}};
  std::vector<Reply> replies(4);
  std::vector<std::thread> threads;
  for (Reply& reply : replies) {
    // Each thread makes its own client and writes only its own element of replies; path, body and
    // f are only read.
    threads.emplace_back([&] { reply = f.world.client().post_json(path, body, f.token); });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::string> reservation_ids;
  for (const Reply& reply : replies) {
    // All four requests succeed, one creating and the rest replaying, and every one names the same
    // reservation.
    ASSERT_EQ(reply.status / 100, 2) << reply.body;
    reservation_ids.insert(reply.json()["reservation"]["id"].get<std::string>());
  }
  EXPECT_EQ(reservation_ids.size(), 1u);
  json state = f.item(item)["item"];
  EXPECT_EQ(state["reserved"], 2);
  // Only one reservation of 2 was made: 5 − 2 leaves 3 available.
  EXPECT_EQ(state["available"], 3);
  json card = f.client.get(kOrders + "/" + order["id"].get<std::string>(), f.token).json();
  EXPECT_EQ(card["lines"].size(), 1u);
  EXPECT_EQ(card["stockReservations"].size(), 1u);
}

TEST(StockConcurrency, LastUnitsGoOnceWhetherWrittenOffOrReserved) {
  Fixture f;
  // Round 0 sends six write-offs of both units; round 1 alternates, even i reserving both units
  // without a token and odd i writing them off.
  for (int round = 0; round < 2; ++round) {
    json item = f.new_item();
    f.receive(item, 2);
    json order = f.open_order();
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
      // i is captured by value because the loop moves on before the thread runs; the rest is
      // captured by reference and lives until the joins.
      threads.emplace_back([&, i] {
        Client client = f.world.client();
        Reply reply = (round == 1 && i % 2 == 0)
                          ? client.post_json(kOrders + "/" + order["id"].get<std::string>() + "/stock/reservations",
                                             {{"itemId", item["id"]}, {"quantity", 2}}, f.token)
                          : client.post_json(kStock + "/warehouse/write-off",
                                             {{"itemId", item["id"]}, {"quantity", 2}, {"note", "Гонка"}, {"token", core::new_uuid()}},
                                             f.token);
        // Every loser must get 409, not an error of another kind.
        if (reply.status / 100 == 2) ++succeeded;
        else EXPECT_EQ(reply.status, 409) << reply.body;
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(succeeded.load(), 1) << "round " << round;
    json state = f.item(item)["item"];
    EXPECT_EQ(state["available"], 0);
    EXPECT_EQ(state["onHand"], state["reserved"]);  // written off (0, 0) or reserved (2, 2), never both
  }
}

TEST(StockRegister, OneLowStockRuleBehindFilterCountAndShortageList) {
  Fixture f;
  json low = f.new_item({{"minStock", 3}});
  // onHand equal to the minimum of 3 already counts as low.
  f.receive(low, 3);
  json out = f.new_item({{"minStock", 0}});
  json page = f.client.get(kStock + "/warehouse?q=&category=ALL&status=LOW&page=1&pageSize=100", f.token).json();
  // The filter's total, the low metric and the shortage list length must agree, all coming from
  // one rule.
  ASSERT_EQ(page["total"], page["metrics"]["lowCount"]);
  ASSERT_EQ(page["critical"].size(), page["metrics"]["lowCount"].get<std::size_t>());
  std::set<std::string> listed;
  for (const json& row : page["items"]) listed.insert(row["id"]);
  for (const json& row : page["critical"]) EXPECT_TRUE(listed.count(row["id"])) << row.dump();
  EXPECT_TRUE(listed.count(low["id"]));
  EXPECT_FALSE(listed.count(out["id"]));  // out of stock without a minimum is not a shortage
  json outs = f.client.get(kStock + "/warehouse?q=&category=ALL&status=OUT&page=1&pageSize=100", f.token).json();
  EXPECT_EQ(outs["total"], outs["metrics"]["outCount"]);
  EXPECT_EQ(outs["turnover"].size(), 4u);

  // Lookup finds the item by its SKU; an unknown code answers 404.
  json found = f.client.get(kStock + "/lookup?code=" + low["sku"].get<std::string>(), f.token).json();
  EXPECT_EQ(found["item"]["id"], low["id"]);
  EXPECT_EQ(f.client.get(kStock + "/lookup?code=NOPE-NOPE", f.token).status, 404);
}

// GET /stock feeds the item pickers of other screens: every item of the station with the members
// those read, an empty barcode or cell as null, the free quantity after reservations.
TEST(StockRegister, TheFullListCarriesWhatThePickersRead) {
  Fixture f;
  std::string tag = core::new_uuid().substr(0, 8);
  // The tag makes barcode and cell unique to this run, as barcodes are unique per station.
  json shelved = f.new_item({{"barcode", "46" + tag}, {"locationCode", "B-07-" + tag.substr(0, 2)}, {"purchaseRub", 310}});
  json bare = f.new_item({{"locationCode", ""}});
  f.receive(shelved, 6);
  json order = f.open_order();
  ASSERT_EQ(f.reserve(order, shelved, 2).status / 100, 2);
  // The PATCH sends the whole item with an empty barcode and a null cell and deactivates it; the
  // list must still include it, reporting both as null.
  json off = {{"sku", bare["sku"]}, {"title", bare["title"]}, {"brand", nullptr}, {"category", "FILTERS"}, {"unit", "шт"},
              {"barcode", ""}, {"minStock", 2}, {"locationCode", nullptr}, {"purchaseRub", 100}, {"saleRub", 150}, {"active", false}};
  ASSERT_EQ(send_json(f.client, "PATCH", kStock + "/items/" + bare["id"].get<std::string>(), off, f.token).status, 200);

  json listed = f.client.get(kStock, f.token).json()["items"];
  auto find = [&](const json& item) {
    for (const json& entry : listed) {
      if (entry["id"] == item["id"]) return entry;
    }
    return json(nullptr);
  };
  // Equality of whole objects also fails on any extra or missing member, so this fixes the exact
  // set of keys.
  EXPECT_EQ(find(shelved), (json{{"id", shelved["id"]}, {"sku", shelved["sku"]}, {"title", "Тестовая деталь"}, {"barcode", "46" + tag},
                                 {"locationCode", "B-07-" + tag.substr(0, 2)}, {"branchId", shelved["branchId"]}, {"unit", "шт"},
                                 {"purchaseRub", 310}, {"onHand", 6}, {"reserved", 2}, {"available", 4}, {"active", true}}));
  EXPECT_EQ(find(bare), (json{{"id", bare["id"]}, {"sku", bare["sku"]}, {"title", "Тестовая деталь"}, {"barcode", nullptr},
                              {"locationCode", nullptr}, {"branchId", bare["branchId"]}, {"unit", "шт"}, {"purchaseRub", 100},
                              {"onHand", 0}, {"reserved", 0}, {"available", 0}, {"active", false}}));
}

// A search counts every match whatever page is asked for, also a page past the last.
TEST(StockRegister, ASearchCountsAllMatchesOnEveryPage) {
  Fixture f;
  // Щуп takes six bytes in UTF-8, so tag.substr(6) is the six uuid characters the searches below
  // use.
  std::string tag = "Щуп" + core::new_uuid().substr(0, 6);
  for (const char* title : {" масляный", " уровня", " тормозной"}) f.new_item({{"title", tag + title}});
  f.new_item({{"title", "Другая деталь"}, {"barcode", "ЩУП" + tag.substr(6)}});  // matches by its barcode
  struct Case {
    int page;
    std::size_t rows;
  } cases[] = {{1, 3}, {2, 1}, {3, 0}};
  for (const Case& c : cases) {
    Reply reply = f.client.get(kStock + "/warehouse?q=" + tag.substr(6) + "&category=ALL&status=ALL&pageSize=3&page=" +
                                   std::to_string(c.page),
                               f.token);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json()["total"], 4) << c.page;
    EXPECT_EQ(reply.json()["items"].size(), c.rows) << c.page;
  }
}

TEST(OrderOverview, WaitingPartsReadsTheLinesItem) {
  Fixture f;
  json item = f.new_item();
  f.receive(item, 1);
  json order = f.open_order();
  std::string id = order["id"];
  // Reports whether this order's id appears in the overview's waitingParts list.
  auto waiting = [&] {
    json overview = f.client.get(kOrders + "/overview", f.token).json();
    for (const json& x : overview["waitingParts"]) {
      if (x == id) return true;
    }
    return false;
  };
  ASSERT_EQ(f.reserve(order, item, 1).status, 201);
  // The order has reserved the only unit, so it is not waiting even though nothing is free any
  // more.
  EXPECT_FALSE(waiting());  // reserved, though nothing is free any more
  ASSERT_EQ(send_json(f.client, "POST", kOrders + "/" + id + "/lines",
                      {{"kind", "PART"}, {"title", item["title"]}, {"quantity", 1}, {"priceRub", 100}}, f.token).status, 201);
  EXPECT_TRUE(waiting());  // a part typed by hand is not on the shelf, whatever its title
}

}  // namespace
}  // namespace crmapi::testing
