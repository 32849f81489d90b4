/*
 * Checks station notifications through the HTTP API: a new lead notifies every member of the demo
 * station, read marks are kept per person, and requests without a session, from a user outside any
 * station or for another station's notification are refused. Other notifications are written
 * straight to the database with notify_station, and each person's list is then fetched with their
 * own token to compare what they see.
 */
#include <gtest/gtest.h>

#include "api/notifications.h"
#include "core/crypto.h"
#include "store/accounts.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Sends a bodyless PATCH; with an empty token the Authorization header is left out, which is how
// the unauthenticated cases are made.
Reply patch(const World& world, const std::string& path, const std::string& token) {
  std::vector<std::string> headers;
  if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
  return world.client().send("PATCH", path, {}, headers);
}

// Returns the item with the given id, or a JSON null when none matches, so absence can be checked
// with is_null.
json find_item(const json& list, const std::string& id) {
  for (const json& item : list) {
    if (item["id"] == id) return item;
  }
  return nullptr;
}

// Creates a TEST notification with a fixed text for the station directly in the database and
// returns its id; the lease is held only for this call.
std::string notify(World& world, const std::string& station_id, const std::string& title) {
  auto lease = world.db().lease();
  return api::notify_station(*lease, station_id, "TEST", title, "Текст", std::nullopt);
}

// For both the owner and the second employee the newest item must be the lead's: name and subject
// joined by a dash, a link to that lead, unread. createdAt carries the Moscow offset, so comparing
// the strings as text orders them by time, and each item must be no newer than the one before.
TEST(Notifications, NewLeadNotifiesEveryoneOfTheStationNewestFirst) {
  World& world = World::get();
  std::string owner = world.login(world.demo().owner);
  std::string dispatcher = world.login(world.demo().employees[1]);
  Reply created = world.client().post_json(
      "/partner/native-crm/leads", {{"name", "Елена Кузнецова"}, {"subject", "Замена тормозных колодок"}}, owner);
  ASSERT_EQ(created.status, 201) << created.body;
  std::string lead_id = created.json()["id"];

  for (const std::string* token : {&owner, &dispatcher}) {
    Reply list = world.client().get("/notifications", *token);
    ASSERT_EQ(list.status, 200) << list.body;
    json items = list.json();
    ASSERT_TRUE(items.is_array());
    ASSERT_FALSE(items.empty());
    json newest = items.front();
    EXPECT_EQ(newest["title"], "Новая заявка");
    EXPECT_EQ(newest["text"], "Елена Кузнецова — Замена тормозных колодок");
    EXPECT_EQ(newest["href"], "/leads?leadId=" + lead_id);
    EXPECT_EQ(newest["read"], false);
    EXPECT_TRUE(newest["id"].is_string());
    EXPECT_TRUE(newest["createdAt"].get<std::string>().ends_with("+03:00")) << newest;
    for (std::size_t i = 1; i < items.size(); ++i) {
      EXPECT_GE(items[i - 1]["createdAt"].get<std::string>(), items[i]["createdAt"].get<std::string>());
    }
  }
}

// A read mark belongs to the caller: marking twice still returns 200, the owner's second
// notification stays unread and the dispatcher's view of the first stays unread. The dispatcher's
// read-all then marks their whole list without touching the owner's marks.
TEST(Notifications, ReadMarksBelongToOnePerson) {
  World& world = World::get();
  std::string owner = world.login(world.demo().owner);
  std::string dispatcher = world.login(world.demo().employees[1]);
  std::string first = notify(world, world.demo().station_id, "Первое");
  std::string second = notify(world, world.demo().station_id, "Второе");

  ASSERT_EQ(patch(world, "/notifications/" + first + "/read", owner).status, 200);
  ASSERT_EQ(patch(world, "/notifications/" + first + "/read", owner).status, 200) << "marking twice is harmless";
  json owner_list = world.client().get("/notifications", owner).json();
  EXPECT_EQ(find_item(owner_list, first)["read"], true);
  EXPECT_EQ(find_item(owner_list, second)["read"], false);
  EXPECT_EQ(find_item(world.client().get("/notifications", dispatcher).json(), first)["read"], false);

  ASSERT_EQ(patch(world, "/notifications/read-all", dispatcher).status, 200);
  for (const json& item : world.client().get("/notifications", dispatcher).json()) {
    EXPECT_EQ(item["read"], true) << item;
  }
  EXPECT_EQ(find_item(world.client().get("/notifications", owner).json(), second)["read"], false);
}

// The new station's owner sees exactly its one notification and the demo owner does not see it. An
// id from another station answers 404 like an unknown id, and an empty expected error skips the
// code check, as for the stranger's 403.
TEST(Notifications, RefusesStrangersAndOtherStations) {
  World& world = World::get();
  seed::Credential other{"+79996000101", core::new_password(), "Глеб Орлов", ""};
  std::string other_station;
  {
    auto lease = world.db().lease();
    ASSERT_TRUE(store::create_user(*lease, {other.phone, other.name, "SERVICE", other.password}));
    auto station = store::create_station(*lease, other.phone, "Кузовной центр «Орлов»", "APPROVED");
    ASSERT_TRUE(station);
    other_station = *station;
  }
  std::string demo_id = notify(world, world.demo().station_id, "Только для Мотор-Сити");
  std::string other_id = notify(world, other_station, "Только для Орлова");
  std::string owner = world.login(world.demo().owner);
  std::string other_token = world.login(other);
  std::string stranger = world.login(world.demo().stranger);

  json other_list = world.client().get("/notifications", other_token).json();
  ASSERT_EQ(other_list.size(), 1u) << other_list;
  EXPECT_EQ(other_list[0]["id"], other_id);
  EXPECT_TRUE(find_item(world.client().get("/notifications", owner).json(), other_id).is_null());

  struct Case {
    std::string method;
    std::string path;
    const std::string* token;
    long status;
    std::string error;
  } cases[] = {
      {"GET", "/notifications", nullptr, 401, "NOT_AUTHENTICATED"},
      {"PATCH", "/notifications/read-all", nullptr, 401, "NOT_AUTHENTICATED"},
      {"PATCH", "/notifications/" + demo_id + "/read", nullptr, 401, "NOT_AUTHENTICATED"},
      {"GET", "/notifications", &stranger, 403, ""},
      {"PATCH", "/notifications/" + demo_id + "/read", &other_token, 404, "NOTIFICATION_NOT_FOUND"},
      {"PATCH", "/notifications/" + other_id + "/read", &owner, 404, "NOTIFICATION_NOT_FOUND"},
      {"PATCH", "/notifications/no-such-id/read", &owner, 404, "NOTIFICATION_NOT_FOUND"},
  };
  for (const Case& c : cases) {
    // A null token pointer becomes an empty string for both helpers, so patch sends no
    // Authorization header.
    std::string token = c.token ? *c.token : std::string();
    Reply reply = c.method == "GET" ? world.client().get(c.path, token) : patch(world, c.path, token);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << " " << reply.body;
    if (!c.error.empty()) {
      EXPECT_EQ(reply.json()["error"], c.error) << c.path;
    }
  }

  // Read-all on the other station must leave the demo owner's notification unread while marking
  // the other owner's own.
  ASSERT_EQ(patch(world, "/notifications/read-all", other_token).status, 200);
  EXPECT_EQ(find_item(world.client().get("/notifications", owner).json(), demo_id)["read"], false);
  EXPECT_EQ(world.client().get("/notifications", other_token).json()[0]["read"], true);
}

}  // namespace
}  // namespace crmapi::testing
