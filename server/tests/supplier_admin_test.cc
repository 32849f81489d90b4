/*
 * Exercises the supplier connection admin routes through the demo owner's HTTP client. A
 * connection is created by PUT under a supplier id, then changed by PATCH or probed by POST check
 * under its own connection id. The Fixture keeps the token and client and also reads the database
 * directly. This lets tests confirm that the stored sealed credentials stay byte-for-byte the
 * same, and that a check leaves no offer or order rows. Each test makes its own supplier with a
 * random name suffix, so repeated runs in the shared world do not collide.
 */
#include <gtest/gtest.h>

#include "core/crypto.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

const std::string kBase = "/partner/native-crm/stock/supplier-api";

struct Fixture {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  Client client = world.client();

  // Sends any method with the JSON content type and the owner's bearer token.
  Reply send(const std::string& method, const std::string& path, const json& body) const {
    return client.send(method, path, body.dump(), {"Content-Type: application/json", "Authorization: Bearer " + token});
  }
  std::string supplier() {
    Reply reply = client.post_json("/partner/native-crm/stock/suppliers", {{"name", "Админ " + core::new_uuid().substr(0, 8)}}, token);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json()["supplier"]["id"];
  }
  // Saves a ROSSKO connection for the supplier: the path takes the supplier id, and the answer
  // carries the new connection and its id.
  json rossko(const std::string& supplier_id, const std::string& key1) {
    Reply saved = send("PUT", kBase + "/connections/" + supplier_id,
                       {{"provider", "ROSSKO"}, {"key1", key1}, {"key2", "second-secret"}, {"deliveryId", "7"},
                        {"contactName", "Соколов"}});
    EXPECT_EQ(saved.status, 200) << saved.body;
    return saved.json()["connection"];
  }
  // Reads the stored credential blob from the table without going through the API, so its value
  // can be compared before and after each change.
  std::string sealed(const json& connection) {
    return scalar_text(world.db(), "SELECT credentials_sealed FROM supplier_connections WHERE id = ?1", connection["id"]);
  }
  // The table name is pasted into the SQL and only the connection id is bound, so callers pass
  // fixed table names.
  std::string count(const char* table, const json& connection) {
    return scalar_text(world.db(), std::string("SELECT COUNT(*) FROM ") + table + " WHERE connection_id = ?1", connection["id"]);
  }
};

TEST(SupplierAdmin, DataUpdateLeavesKeysAloneAndNoAnswerCarriesThem) {
  Fixture f;
  std::string supplier = f.supplier();
  json connection = f.rossko(supplier, "first-secret-key");
  EXPECT_EQ(connection["supplierId"], supplier);
  EXPECT_TRUE(connection["lastPriceAt"].is_null());
  std::string before = f.sealed(connection);
  const std::string path = kBase + "/connections/" + connection["id"].get<std::string>();

  // A null and an empty string both clear a field: paymentId given as "" comes back null, as does
  // contactPhone given as null.
  Reply updated = f.send("PATCH", path, {{"deliveryId", "9"}, {"addressId", nullptr}, {"paymentId", ""}, {"requisiteId", "R1"},
                                          {"contactName", "Петров"}, {"contactPhone", nullptr}});
  ASSERT_EQ(updated.status, 200) << updated.body;
  json after = updated.json()["connection"];
  EXPECT_EQ(after["deliveryId"], "9");
  EXPECT_TRUE(after["paymentId"].is_null());
  EXPECT_EQ(after["requisiteId"], "R1");
  EXPECT_EQ(after["contactName"], "Петров");
  EXPECT_TRUE(after["contactPhone"].is_null());
  // Changing plain data must not rewrite the sealed credentials.
  EXPECT_EQ(f.sealed(connection), before);

  // Turning the connection off keeps earlier data, such as deliveryId at "9".
  Reply off = f.send("PATCH", path, {{"active", false}});
  ASSERT_EQ(off.status, 200) << off.body;
  EXPECT_FALSE(off.json()["connection"]["active"]);
  EXPECT_EQ(off.json()["connection"]["deliveryId"], "9");
  EXPECT_EQ(f.sealed(connection), before);

  // New keys replace the credentials but never the provider.
  Reply switched = f.send("PUT", kBase + "/connections/" + supplier,
                          {{"provider", "ZAP82"}, {"login", "l"}, {"password", "p"}});
  // The refused provider change also leaves the stored credentials as they were.
  EXPECT_EQ(switched.json()["error"], "SUPPLIER_PROVIDER_LOCKED");
  EXPECT_EQ(f.sealed(connection), before);

  // No answer, the list route's included, may hold the secret values or even the words key1, key2,
  // credentials or sealed, so stored key fields never show up by name.
  for (const std::string& answer : {updated.body, off.body, switched.body, f.client.get(kBase, f.token).body}) {
    for (const char* secret : {"first-secret-key", "second-secret", "key1", "key2", "credentials", "sealed"}) {
      EXPECT_EQ(answer.find(secret), std::string::npos) << secret << " in " << answer;
    }
  }
  EXPECT_EQ(f.send("PATCH", kBase + "/connections/" + core::new_uuid(), {{"active", true}}).json()["error"],
            "SUPPLIER_CONNECTION_NOT_FOUND");
  // A string where a boolean is expected is refused rather than coerced.
  EXPECT_EQ(f.send("PATCH", path, {{"active", "yes"}}).json()["error"], "VALIDATION_ERROR");
}

TEST(SupplierAdmin, CheckSearchesOnceAndNeverOrdersOrKeepsOffers) {
  Fixture f;
  json connection = f.rossko(f.supplier(), "check-key");
  const std::string path = kBase + "/connections/" + connection["id"].get<std::string>();
  // Each case pairs a check body with its expected status and, for refusals, the error code.
  struct Case {
    json body;
    int status;
    const char* error;
  } cases[] = {
      {{{"q", " KYB 333114 "}}, 200, ""},
      {{{"q", "KY"}}, 400, "VALIDATION_ERROR"},
      {{{"q", std::string(71, '7')}}, 400, "VALIDATION_ERROR"},
      {json::object(), 400, "VALIDATION_ERROR"},
  };
  // The padded query is accepted while 2 and 71 characters are refused, so the query is trimmed
  // and its length bounded; a missing q is refused too.
  for (const Case& c : cases) {
    Reply reply = f.send("POST", path + "/check", c.body);
    EXPECT_EQ(reply.status, c.status) << c.body.dump() << " " << reply.body;
    if (c.status == 200) {
      EXPECT_GE(reply.json()["offersFound"].get<int>(), 1);
      EXPECT_FALSE(reply.json()["checkedAt"].get<std::string>().empty());
    } else {
      EXPECT_EQ(reply.json()["error"], c.error);
    }
  }
  // A check must store no offers and place no orders, unlike the real search below.
  EXPECT_EQ(f.count("supplier_offers", connection), "0");
  EXPECT_EQ(f.count("supplier_orders", connection), "0");

  // Once inactive, the connection refuses checks with its own code.
  ASSERT_EQ(f.send("PATCH", path, {{"active", false}}).status, 200);
  EXPECT_EQ(f.send("POST", path + "/check", {{"q", "KYB 333114"}}).json()["error"], "SUPPLIER_CONNECTION_INACTIVE");

  // A real search keeps its prices and marks the connection's last price time.
  ASSERT_EQ(f.send("PATCH", path, {{"active", true}}).status, 200);
  Reply searched = f.client.get(kBase + "/search?connectionId=" + connection["id"].get<std::string>() + "&q=KYB+333114", f.token);
  ASSERT_EQ(searched.status, 200) << searched.body;
  json listed;
  json answer = f.client.get(kBase, f.token).json();
  // The connection is picked out of the full list by comparing ids.
  for (const json& c : answer["connections"]) {
    if (c["id"] == connection["id"]) listed = c;
  }
  EXPECT_TRUE(listed["lastPriceAt"].is_string()) << listed.dump();
}

}  // namespace
}  // namespace crmapi::testing
