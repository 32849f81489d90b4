/*
 * Exercises the dashboard search endpoint as the demo owner. Each query in a table must return an
 * item of the expected type and label, and every returned item must carry a route that fits its
 * type. Queries that are empty, one letter long or made only of wildcard or escape characters must
 * return no items.
 */
#include <gtest/gtest.h>

#include "http/message.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Percent-encodes the query so spaces, Cyrillic letters, '№' and '%' reach the server intact, then
// returns only the items array. A non-200 status is reported together with the query.
json search(World& world, const std::string& token, const std::string& query) {
  Reply reply = world.client().get("/partner/native-crm/dashboard/search?q=" + http::percent_encode(query), token);
  EXPECT_EQ(reply.status, 200) << query;
  return reply.json()["items"];
}

TEST(Search, FindsRecordsByNamePhonePlateVinNumberSkuAndTitle) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  struct Case {
    const char* query;
    const char* type;
    const char* label;
  } cases[] = {
      {"смирнов", "CUSTOMER", "Смирнов Алексей Викторович"},
      {"СМИРНОВ АЛЕКСЕЙ", "CUSTOMER", "Смирнов Алексей Викторович"},
      {"федоров", "CUSTOMER", "Фёдоров Артём Валерьевич"},
      {"8 (903) 111-22-33", "CUSTOMER", "Кузнецова Мария Олеговна"},
      {"9031112233", "CUSTOMER", "Кузнецова Мария Олеговна"},
      {"А123ВС777", "VEHICLE", "Kia Rio"},
      {"a123bc", "VEHICLE", "Kia Rio"},
      {"wbaks410x", "VEHICLE", "BMW X5"},
      {"camry", "VEHICLE", "Toyota Camry"},
      {"1041", "ORDER", "Заказ-наряд № 1041"},
      {"№ 1043", "ORDER", "Заказ-наряд № 1043"},
      {"mann-w712", "STOCK", "Фильтр масляный MANN W 712/95"},
      {"колодки тормозные задние", "STOCK", "Колодки тормозные задние TRW GDB1550"},
      {"4013872639741", "STOCK", "Амортизатор передний SACHS 313 478"},
  };
  for (const Case& c : cases) {
    json items = search(world, token, c.query);
    bool found = false;
    // A case passes if any item matches both type and label, so other hits for the same query,
    // such as several people with one surname, do not fail it.
    for (const json& item : items) {
      if (item["type"] == c.type && item["label"] == c.label) found = true;
    }
    EXPECT_TRUE(found) << c.query << " -> " << items;
  }
}

TEST(Search, ItemsCarryRoutesOfTheirKind) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  json items = search(world, token, "попов");
  ASSERT_FALSE(items.empty());
  for (const json& item : items) {
    std::string type = item["type"];
    std::string href = item["href"];
    std::string id = item["id"];
    // Any type other than the three named ones falls to the stock prefix. rfind(prefix, 0) == 0
    // tests for a prefix without scanning the rest of the string.
    const char* prefix = type == "CUSTOMER" ? "/customers/" : type == "VEHICLE" ? "/vehicles/" : type == "ORDER" ? "/orders/" : "/stock?q=";
    EXPECT_EQ(href.rfind(prefix, 0), 0u) << item;
    // Stock hrefs carry a search query instead of the id, so only the other kinds must equal the
    // prefix plus the id.
    if (type != "STOCK") {
      EXPECT_EQ(href, prefix + id);
    }
    EXPECT_TRUE(item["detail"].is_string());
  }
}

TEST(Search, ShortOrWildcardQueriesFindNothing) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  for (const char* query : {"", " ", "с", "%%", "__", "\\\\"}) {
    EXPECT_TRUE(search(world, token, query).empty()) << query;
  }
  // Leaving out the q parameter entirely must also give an empty items array, not a missing or
  // null field.
  EXPECT_EQ(world.client().get("/partner/native-crm/dashboard/search", token).json()["items"], json::array());
}

}  // namespace
}  // namespace crmapi::testing
