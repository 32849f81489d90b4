// Two crm-api servers over one database, each with its own Database: what two processes behind one
// address are. Whatever one server does, the other sees; racing writes across them still let exactly
// one through.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tests/cluster_fixture.h"
#include "tests/racing_station.h"
#include "tests/support_realtime_fixture.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// An approved station of the cluster, its owner signed in on every server.
RacingStation racing_station(Cluster& cluster) {
  return RacingStation([&cluster](std::size_t node) { return cluster.client(node); }, cluster.size(),
                       cluster.add_station().first);
}

TEST(TwoServers, ASessionOpenedOnOneHoldsOnTheOtherUntilSignedOut) {
  Cluster cluster;
  auto [owner, station] = cluster.add_station();
  std::string token = cluster.sign_in(0, owner);
  EXPECT_EQ(cluster.client(1).get("/auth/session", token).json()["authenticated"], true);
  EXPECT_EQ(cluster.client(1).post_json("/auth/logout", json::object(), token).status / 100, 2);
  EXPECT_EQ(cluster.client(0).get("/auth/session", token).json()["authenticated"], false);
}

TEST(TwoServers, OneSlotIsBookedOnce) {
  Cluster cluster;
  expect_one_booking_of_a_slot(racing_station(cluster), 6);
}

TEST(TwoServers, OnePaymentPerToken) {
  Cluster cluster;
  expect_one_payment_per_token(racing_station(cluster), 6);
}

TEST(TwoServers, TheLastUnitsOfStockGoOnce) {
  Cluster cluster;
  expect_the_last_units_go_once(racing_station(cluster), 6, 2);
}

// The support channel: a guest writing to one server reaches the administrator whose desk is open on
// the other. Only PostgreSQL carries notifications between processes.
TEST(TwoServers, AGuestsMessageReachesTheAdministratorOnTheOtherServer) {
  Cluster cluster;
  if (cluster.db().engine() != store::Engine::Postgresql) {
    GTEST_SKIP() << "one SQLite file is served by one process; its support feed is in-process";
  }
  seed::Credential admin = cluster.add_user("ADMIN");
  RealtimeFixture a(cluster.db(0), admin.phone);
  RealtimeFixture b(cluster.db(1), admin.phone);
  auto [desk, list] = b.admin();
  ASSERT_TRUE(list.is_array());
  EXPECT_TRUE(list.empty());

  auto guest = a.guest("10.3.0.1", "Гость");
  auto own = guest.exchange(*a.desk, {message_frame("Вопрос с другого сервера")});
  json mine = last_event(own, "support:thread");
  ASSERT_TRUE(mine.is_object());

  std::vector<json> heard;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (heard.empty() && std::chrono::steady_clock::now() < deadline) {
    heard = events(desk.link->take_when_any(std::chrono::seconds(1)), "support:thread-changed");
  }
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], mine);

  // An administrator's reply on the other server reaches the guest back.
  Reply replied = cluster.client(1).post_json("/admin/support/threads/" + mine["id"].get<std::string>() + "/reply",
                                              {{"text", "Ответ"}}, cluster.sign_in(1, admin));
  ASSERT_EQ(replied.status, 200) << replied.body;
  json answer;
  const auto answer_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!answer.is_object() && std::chrono::steady_clock::now() < answer_deadline) {
    answer = last_event(guest.link->take_when_any(std::chrono::seconds(1)), "support:thread");
  }
  ASSERT_TRUE(answer.is_object());
  EXPECT_EQ(answer["messages"].back()["text"], "Ответ");
  for (auto* peer : {&desk, &guest}) peer->engine->closed();
}

}  // namespace
}  // namespace crmapi::testing
