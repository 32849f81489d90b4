// Two crm-api servers over one database, each with its own Database: what two processes behind one
// address are. Whatever one server does, the other sees; racing writes across them still let exactly
// one through.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/crypto.h"
#include "core/time.h"
#include "tests/cluster_fixture.h"
#include "tests/support_realtime_fixture.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

const std::string kCrm = "/partner/native-crm";

// An approved station of the cluster, signed in on both servers: open every day 09:00–18:00 with one bay.
struct ClusterStation {
  Cluster& cluster;
  std::string station_id;
  std::vector<std::string> tokens;  // per server
  std::string bay;

  explicit ClusterStation(Cluster& c) : cluster(c) {
    auto [owner, id] = cluster.add_station();
    station_id = id;
    for (std::size_t node = 0; node < cluster.size(); ++node) tokens.push_back(cluster.sign_in(node, owner));
    EXPECT_EQ(call(0, "PUT", kCrm + "/settings",
                   {{"enabled", true}, {"weekDays", {1, 2, 3, 4, 5, 6, 7}}, {"opensMinute", 540}, {"closesMinute", 1080},
                    {"stepMinutes", 60}, {"durationMin", 60}, {"horizonDays", 7}})
                  .status,
              200);
    Reply added = call(1, "POST", kCrm + "/resources", {{"name", "Пост А"}, {"kind", "POST"}});
    EXPECT_EQ(added.status, 201) << added.body;
    bay = added.json().value("id", "");
  }

  Reply call(std::size_t node, const std::string& method, const std::string& path, const json& body = nullptr) const {
    return cluster.client(node).send(method, path, body.is_null() ? std::string() : body.dump(),
                                     {"Authorization: Bearer " + tokens.at(node), "Content-Type: application/json"});
  }

  json booking(int hour) const {
    std::int64_t starts = core::moscow_day_start(core::now_ms()) + core::kDayMs + hour * 3600 * 1000LL;
    return {{"resourceId", bay},           {"startsAt", core::iso_moscow(starts)}, {"durationMin", 60},
            {"clientName", "Тестов Тест"}, {"phone", "+79990001122"},           {"workLabel", "Замена масла"}};
  }
};

// Runs `racers` calls at once, alternating between the servers, and returns their replies.
template <typename Call>
std::vector<Reply> race(int racers, Call call) {
  std::vector<Reply> replies(static_cast<std::size_t>(racers));
  std::vector<std::thread> threads;
  for (int i = 0; i < racers; ++i) {
    threads.emplace_back([&, i] { replies[static_cast<std::size_t>(i)] = call(static_cast<std::size_t>(i % 2)); });
  }
  for (std::thread& thread : threads) thread.join();
  return replies;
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
  ClusterStation st(cluster);
  const json body = st.booking(12);
  auto replies = race(6, [&](std::size_t node) { return st.call(node, "POST", kCrm + "/appointments", body); });
  int created = 0;
  int taken = 0;
  for (const Reply& reply : replies) {
    if (reply.status == 201) ++created;
    if (reply.status == 409 && reply.json()["error"] == "SLOT_TAKEN") ++taken;
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(taken, 5);
}

TEST(TwoServers, OnePaymentPerToken) {
  Cluster cluster;
  ClusterStation st(cluster);
  Reply appointment = st.call(0, "POST", kCrm + "/appointments", st.booking(10));
  ASSERT_EQ(appointment.status, 201) << appointment.body;
  Reply opened = st.call(1, "POST", kCrm + "/orders", {{"appointmentId", appointment.json()["id"]}});
  ASSERT_EQ(opened.status, 201) << opened.body;
  const std::string order = kCrm + "/orders/" + opened.json()["id"].get<std::string>();
  ASSERT_EQ(st.call(0, "POST", order + "/lines", {{"kind", "WORK"}, {"title", "Ремонт"}, {"quantity", 1}, {"priceRub", 9000}})
                .status,
            201);
  const json payment = {{"token", core::new_uuid()}, {"amountRub", 9000}, {"method", "CARD"}, {"advance", false}};
  auto replies = race(6, [&](std::size_t node) { return st.call(node, "POST", order + "/payments", payment); });
  int fresh = 0;
  for (const Reply& reply : replies) {
    EXPECT_EQ(reply.status, 201) << reply.body;
    if (!reply.json().contains("repeated")) ++fresh;
  }
  EXPECT_EQ(fresh, 1);
  for (std::size_t node : {0, 1}) {
    json journal = st.call(node, "GET", order + "/payments").json();
    EXPECT_EQ(journal["entries"].size(), 1u) << node;
    EXPECT_EQ(journal["paidRub"], 9000) << node;
    EXPECT_EQ(journal["dueRub"], 0) << node;
  }
}

TEST(TwoServers, TheLastUnitsOfStockGoOnce) {
  Cluster cluster;
  ClusterStation st(cluster);
  Reply created = st.call(0, "POST", kCrm + "/stock/items",
                          {{"sku", "T-" + core::new_uuid().substr(0, 8)}, {"title", "Тестовая деталь"},
                           {"category", "FILTERS"}, {"unit", "шт"}, {"purchaseRub", 100}, {"saleRub", 150},
                           {"minStock", 0}, {"locationCode", "A-01-01"}});
  ASSERT_EQ(created.status, 201) << created.body;
  const json item_id = created.json()["item"]["id"];
  ASSERT_EQ(st.call(1, "POST", kCrm + "/stock/warehouse/receive",
                    {{"itemId", item_id}, {"quantity", 2}, {"note", ""}, {"token", core::new_uuid()}})
                .status,
            200);
  auto replies = race(6, [&](std::size_t node) {
    return st.call(node, "POST", kCrm + "/stock/warehouse/write-off",
                   {{"itemId", item_id}, {"quantity", 2}, {"note", "Гонка"}, {"token", core::new_uuid()}});
  });
  int succeeded = 0;
  for (const Reply& reply : replies) {
    if (reply.status / 100 == 2) {
      ++succeeded;
    } else {
      EXPECT_EQ(reply.status, 409) << reply.body;
    }
  }
  EXPECT_EQ(succeeded, 1);
  json state = st.call(1, "GET", kCrm + "/stock/warehouse/items/" + item_id.get<std::string>()).json()["item"];
  EXPECT_EQ(state["onHand"], 0);
  EXPECT_EQ(state["available"], 0);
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
