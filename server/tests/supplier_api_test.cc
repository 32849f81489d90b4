/*
 * Drives the supplier API routes end to end against simulated suppliers, where each connection's
 * login word picks how its supplier behaves. The Fixture makes a directory supplier with its
 * connection, searches offers, and creates stock items. It also builds order bodies with a fresh
 * idempotency token and counts the demo station's supplier orders straight in the database. Order
 * lines name an offer by the token a search returned, so each test searches before it orders. The
 * tests then check what placing, replaying and syncing leave in purchase orders, stock and
 * supplier orders.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/crypto.h"
#include "core/time.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

const std::string kBase = "/partner/native-crm/stock/supplier-api";
const std::string kStock = "/partner/native-crm/stock";

// Sends a PUT with the JSON content type and the given bearer token.
Reply put_json(const Client& client, const std::string& path, const json& body, const std::string& token) {
  return client.send("PUT", path, body.dump(), {"Content-Type: application/json", "Authorization: Bearer " + token});
}

struct Fixture {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  Client client = world.client();

  // A directory supplier with a simulated connection whose login carries the scenario word.
  json connect(const std::string& provider, const std::string& login) {
    Reply supplier = client.post_json(kStock + "/suppliers", {{"name", "Поставщик " + core::new_uuid().substr(0, 8)}}, token);
    EXPECT_EQ(supplier.status, 201) << supplier.body;
    // Delivery and payment codes are sent for every provider; whether they are kept depends on the
    // provider.
    json body = {{"provider", provider}, {"contactName", "Соколов"}, {"contactPhone", "+79991000001"}, {"active", true},
                 {"deliveryId", "1"}, {"paymentId", "10"}};
    // ROSSKO takes two keys; the other providers take a login, a password and a numeric user id.
    // The password is derived from the login, so tests can search stored data for it.
    if (provider == "ROSSKO") {
      body["key1"] = login;
      body["key2"] = "secret-key-two";
    } else {
      body["login"] = login;
      body["password"] = "p4ss-" + login;
      body["userId"] = 4021;
    }
    Reply saved = put_json(client, kBase + "/connections/" + supplier.json()["supplier"]["id"].get<std::string>(), body, token);
    EXPECT_EQ(saved.status, 200) << saved.body;
    return saved.json()["connection"];
  }
  json search(const json& connection, const std::string& q = "KYB 333114") {
    // Only spaces are encoded before the query goes into the URL, so the queries used here hold
    // just letters, digits and spaces.
    Reply reply = client.get(kBase + "/search?connectionId=" + connection["id"].get<std::string>() + "&q=" + http_q(q), token);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json()["offers"];
  }
  // Turns each space into a plus, as a form-encoded query expects: "KYB 333114" becomes
  // "KYB+333114". Other characters pass unchanged.
  static std::string http_q(std::string q) {
    for (char& c : q) {
      if (c == ' ') c = '+';
    }
    return q;
  }
  std::string stock_item() {
    // Makes a stock item with a unique SKU and zero prices and minimum stock, for an order line to
    // point at.
    Reply reply = client.post_json(kStock + "/items", {{"sku", "SUP-" + core::new_uuid().substr(0, 8)}, {"title", "Деталь поставщика"},
                                                       {"category", "SUSPENSION"}, {"unit", "шт"}, {"purchaseRub", 0},
                                                       {"saleRub", 0}, {"minStock", 0}}, token);
    return reply.json()["item"]["id"];
  }
  json order_body(const json& connection, const json& offer, const std::string& item, std::int64_t quantity) {
    // A new token per body, so posting the same body again is a replay, and posting other content
    // with the same token is a reuse. The single line orders the given quantity of the offer for
    // the item.
    return {{"token", core::new_uuid()}, {"connectionId", connection["id"]}, {"contactName", "Соколов"},
            {"contactPhone", "+79991000001"}, {"partialDelivery", true},
            {"lines", {{{"offerToken", offer["token"]}, {"itemId", item}, {"quantity", quantity}}}}};
  }
  int supplier_orders() {
    // Counted in the database by station, so a test can compare before and after to show that a
    // refused order made no supplier order.
    return std::stoi(scalar_text(world.db(), "SELECT COUNT(*) FROM supplier_orders WHERE station_id = ?1", world.demo().station_id));
  }
};

TEST(SupplierApi, CredentialsAreSealedAndNeverAnswered) {
  Fixture f;
  json connection = f.connect("AVTOTO", "login-plain");
  // None of the credential fields may come back in the saved connection.
  for (const char* secret : {"key1", "key2", "login", "password", "userId", "credentials"}) {
    EXPECT_FALSE(connection.contains(secret)) << secret;
  }
  EXPECT_TRUE(connection["deliveryId"].is_null());  // АвтоТО keeps delivery codes in its own cabinet
  std::string listed = f.client.get(kBase, f.token).body;
  EXPECT_EQ(listed.find("p4ss-login-plain"), std::string::npos);
  // The sealed column is read directly: it must be filled yet hold no part of the password.
  std::string stored = scalar_text(f.world.db(), "SELECT credentials_sealed FROM supplier_connections WHERE id = ?1", connection["id"]);
  EXPECT_EQ(stored.find("p4ss"), std::string::npos);
  EXPECT_FALSE(stored.empty());

  // A server without the key refuses connections with their own code.
  api::ApiSettings keyless = f.world.settings();
  keyless.supplier_key.reset();
  ServerInstance other(f.world.db(), keyless, f.world.cert(), f.world.key());
  Client client(other.port(), f.world.cert());
  EXPECT_EQ(client.get(kBase + "/search?connectionId=" + connection["id"].get<std::string>() + "&q=KYB+333114", f.token)
                .json()["error"],
            "SUPPLIER_ENCRYPTION_NOT_CONFIGURED");
  // The missing key is the reported error even for the supplier id "x".
  EXPECT_EQ(put_json(client, kBase + "/connections/x", {{"provider", "ROSSKO"}, {"key1", "a"}, {"key2", "b"}}, f.token).json()["error"],
            "SUPPLIER_ENCRYPTION_NOT_CONFIGURED");
}

TEST(SupplierApi, CatalogueIsDeterministicAndComparisonAsksEveryConnection) {
  Fixture f;
  json a = f.connect("ROSSKO", "plain-a");
  // Two searches for the same query must give the same prices in the same order, while each offer
  // token is new.
  json first = f.search(a);
  json second = f.search(a);
  ASSERT_GE(first.size(), 2u);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i]["priceKopecks"], second[i]["priceKopecks"]);
    EXPECT_NE(first[i]["token"], second[i]["token"]);
  }
  EXPECT_EQ(first[0]["brand"], "KYB");
  EXPECT_EQ(first[0]["partnumber"], "333114");
  // A connection whose simulated supplier answers with a rate limit joins the comparison. The
  // compare route still answers 200 and reports the failure on that connection's entry.
  f.connect("ZAP82", "rate-limit");
  Reply compared = f.client.get(kBase + "/compare?q=KYB+333114", f.token);
  ASSERT_EQ(compared.status, 200) << compared.body;
  json answer = compared.json();
  bool limited = false;
  for (const json& c : answer["connections"]) limited = limited || !c["error"].get<std::string>().empty();
  EXPECT_TRUE(limited);
  const json& offers = answer["offers"];
  // Offers from all connections come merged in ascending price.
  for (std::size_t i = 1; i < offers.size(); ++i) EXPECT_LE(offers[i - 1]["priceKopecks"], offers[i]["priceKopecks"]);
  EXPECT_EQ(f.client.get(kBase + "/compare?q=KY", f.token).json()["error"], "VALIDATION_ERROR");
}

TEST(SupplierApi, PlacingMakesAPurchaseOrderOnceAndLeavesStockAlone) {
  Fixture f;
  json connection = f.connect("ROSSKO", "plain-b");
  json offer = f.search(connection)[0];
  std::string item = f.stock_item();
  // Ordering exactly one multiplicity is the smallest quantity the offer allows.
  std::int64_t multiplicity = offer["multiplicity"];
  json body = f.order_body(connection, offer, item, multiplicity);
  Reply placed = f.client.post_json(kBase + "/orders", body, f.token);
  ASSERT_EQ(placed.status, 201) << placed.body;
  EXPECT_EQ(placed.json()["status"], "SUBMITTED");
  ASSERT_EQ(placed.json()["externalOrderIds"].size(), 1u);
  std::string purchase = placed.json()["purchaseOrderId"];
  // Placing creates a purchase order that is already ORDERED, with its source marked as the
  // supplier API.
  EXPECT_EQ(scalar_text(f.world.db(), "SELECT status || ':' || source FROM purchase_orders WHERE id = ?1", purchase), "ORDERED:SUPPLIER_API");
  // The line's unit cost is the price rounded half up to whole rubles: 12345 kopecks gives (12345
  // + 50) / 100 = 123, and 12350 gives 124.
  EXPECT_EQ(scalar_text(f.world.db(), "SELECT unit_cost_rub FROM purchase_order_lines WHERE purchase_order_id = ?1", purchase),
            std::to_string((offer["priceKopecks"].get<std::int64_t>() + 50) / 100));
  // Placing does not add to stock: on_hand stays at its initial zero.
  EXPECT_EQ(scalar_text(f.world.db(), "SELECT on_hand FROM stock_items WHERE id = ?1", item), "0.0");

  int before = f.supplier_orders();
  // Same token and same body: the stored order comes back marked as a repeat instead of being
  // placed again.
  Reply replay = f.client.post_json(kBase + "/orders", body, f.token);
  EXPECT_EQ(replay.json()["repeated"], true);
  EXPECT_EQ(replay.json()["id"], placed.json()["id"]);
  json changed = body;
  changed["comment"] = "Другое";
  // Same token with different content is refused, and neither the replay nor the reuse adds a
  // supplier order.
  EXPECT_EQ(f.client.post_json(kBase + "/orders", changed, f.token).json()["error"], "TOKEN_REUSED");
  EXPECT_EQ(f.supplier_orders(), before);

  // After syncing with the simulated supplier, the order's status reads IN_WORK.
  Reply synced = f.client.post_json(kBase + "/orders/" + placed.json()["id"].get<std::string>() + "/sync", json::object(), f.token);
  ASSERT_EQ(synced.status, 200) << synced.body;
  EXPECT_EQ(synced.json()["orders"][0]["status"], "IN_WORK");
}

TEST(SupplierApi, TwoPlacementsWithOneTokenAskTheSupplierOnce) {
  Fixture f;
  json connection = f.connect("AUTOPITER", "slow");  // the supplier takes 2 s, so both arrive while it is asked
  json offer = f.search(connection)[0];
  json body = f.order_body(connection, offer, f.stock_item(), offer["multiplicity"]);
  int before = f.supplier_orders();
  std::vector<Reply> replies(2);
  std::vector<std::thread> threads;
  // Each thread uses its own client, so both requests are in flight at once.
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] { replies[i] = f.world.client().post_json(kBase + "/orders", body, f.token); });
  }
  for (std::thread& t : threads) t.join();
  // Exactly one supplier order is made and both answers name it. Exactly one answer is marked as a
  // repeat; value() counts a missing repeated key as false.
  EXPECT_EQ(f.supplier_orders(), before + 1);
  EXPECT_EQ(replies[0].json()["id"], replies[1].json()["id"]);
  int repeated = (replies[0].json().value("repeated", false) ? 1 : 0) + (replies[1].json().value("repeated", false) ? 1 : 0);
  EXPECT_EQ(repeated, 1);
}

TEST(SupplierApi, EachSimulatorScenarioAnswersItsCode) {
  Fixture f;
  struct Case {
    std::string login;
    int status;
    std::string error;
    std::string recorded;  // the order's status afterwards, "" when none is kept
  } cases[] = {
      {"reject", 502, "SUPPLIER_REJECTED", "REJECTED"},
      {"cut-after-accept", 502, "SUPPLIER_SUBMISSION_UNCERTAIN_CHECK_PROVIDER_ACCOUNT", "UNKNOWN"},
      {"no-number", 502, "NO_PROVIDER_ORDER_ID_VERIFY_MANUALLY", "UNKNOWN"},
  };
  // Each scenario gets a new connection whose login picks the simulated outcome.
  for (const Case& c : cases) {
    json connection = f.connect("ZAP82", c.login);
    json offer = f.search(connection)[0];
    json body = f.order_body(connection, offer, f.stock_item(), offer["multiplicity"]);
    Reply reply = f.client.post_json(kBase + "/orders", body, f.token);
    EXPECT_EQ(reply.status, c.status) << c.login << " " << reply.body;
    EXPECT_EQ(reply.json()["error"], c.error) << c.login;
    // A rejection is kept as REJECTED, while a cut answer after acceptance and an answer without
    // an order number are both kept as UNKNOWN.
    EXPECT_EQ(scalar_text(f.world.db(), "SELECT status FROM supplier_orders WHERE connection_id = ?1", connection["id"]), c.recorded);
    // Posting the same body again must come back as a repeat for UNKNOWN orders; for a rejection
    // the test asserts nothing about it.
    Reply again = f.client.post_json(kBase + "/orders", body, f.token);
    if (c.recorded == "UNKNOWN") {
      EXPECT_EQ(again.json()["repeated"], true) << c.login;  // never sent twice
    }
  }
  // A rate-limited search is answered with 429 and its own code.
  json limited = f.connect("ROSSKO", "rate-limit");
  Reply refused = f.client.get(kBase + "/search?connectionId=" + limited["id"].get<std::string>() + "&q=KYB+333114", f.token);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.json()["error"], "SUPPLIER_API_RATE_LIMIT");
}

TEST(SupplierApi, ExpiredForeignOrOffMultipleOffersAreRefusedWithoutAnOrder) {
  Fixture f;
  json connection = f.connect("ROSSKO", "plain-c");
  json other = f.connect("ROSSKO", "plain-d");
  json offers = f.search(connection, "SACHS 313478");
  std::string item = f.stock_item();
  int before = f.supplier_orders();

  // An offer token from one connection is not accepted on another.
  json foreign = f.order_body(other, offers[0], item, offers[0]["multiplicity"]);
  EXPECT_EQ(f.client.post_json(kBase + "/orders", foreign, f.token).json()["error"], "OFFER_EXPIRED_OR_INVALID");
  // Asks for one multiplicity more than is available: with 10 available and multiplicity 1 that is
  // 11.
  json too_many = f.order_body(connection, offers[0], item, offers[0]["quantityAvailable"].get<std::int64_t>() + offers[0]["multiplicity"].get<std::int64_t>());
  EXPECT_EQ(f.client.post_json(kBase + "/orders", too_many, f.token).json()["error"], "OFFER_INSUFFICIENT_OR_MULTIPLICITY");
  for (const json& offer : offers) {
    // For offers sold in twos, 3 is not a multiple and is refused with the same code.
    if (offer["multiplicity"] == 2) {
      EXPECT_EQ(f.client.post_json(kBase + "/orders", f.order_body(connection, offer, item, 3), f.token).json()["error"],
                "OFFER_INSUFFICIENT_OR_MULTIPLICITY");
    }
  }
  {
    // Expiry is moved one millisecond into the past directly in the table; the braces end the
    // lease before the next request.
    auto lease = f.world.db().lease();
    lease->prepare("UPDATE supplier_offers SET expires_at = ?2 WHERE token = ?1")
        .bind(1, offers[0]["token"].get<std::string>()).bind(2, core::now_ms() - 1).run();
  }
  EXPECT_EQ(f.client.post_json(kBase + "/orders", f.order_body(connection, offers[0], item, offers[0]["multiplicity"]), f.token)
                .json()["error"],
            "OFFER_EXPIRED_OR_INVALID");
  // None of the refused orders added a supplier order.
  EXPECT_EQ(f.supplier_orders(), before);

  // An offer becomes a stock item once; asking again finds it.
  json body = {{"connectionId", connection["id"]}, {"offerToken", offers[1]["token"]}};
  Reply made = f.client.post_json(kBase + "/items/from-offer", body, f.token);
  ASSERT_EQ(made.status, 201) << made.body;
  EXPECT_EQ(f.client.post_json(kBase + "/items/from-offer", body, f.token).json()["item"]["id"], made.json()["item"]["id"]);
}

}  // namespace
}  // namespace crmapi::testing
