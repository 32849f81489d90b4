/*
 * Exercises the operation token that lead-creating posts carry. Each test logs the demo owner in,
 * posts leads to the native CRM leads route through the shared World, and checks both the HTTP
 * reply and, through leads_named, how many rows the leads table holds for a name used by that test
 * alone. A replay of an identical body must answer the first result marked repeated, and the same
 * token with changed data must be refused. A refused write must leave the token unused, malformed
 * tokens are rejected, and eight simultaneous identical posts must create one lead.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/crypto.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Counts rows by exact name, so each test picks a name of its own to stay apart from leads that
// other tests or the seed put in the shared database; the count arrives as text and is parsed with
// stoll.
std::int64_t leads_named(World& world, const std::string& name) {
  return std::stoll(scalar_text(world.db(), "SELECT COUNT(*) FROM leads WHERE name = ?1", name));
}

TEST(OperationToken, ReplayAnswersTheStoredResultAndChangesNothing) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  // A fresh UUID per run keeps the token unused even though the World and its database are shared
  // across tests.
  json lead = {{"name", "Повтор Первый"}, {"subject", "Замена свечей"}, {"source", "PHONE"}, {"token", core::new_uuid()}};
  Reply first = world.client().post_json("/partner/native-crm/leads", lead, token);
  ASSERT_EQ(first.status, 201) << first.body;
  // The first answer has no repeated key at all; only the replay sets it to true, with the first
  // id and the stored subject instead of a second insert.
  EXPECT_FALSE(first.json().contains("repeated"));
  Reply again = world.client().post_json("/partner/native-crm/leads", lead, token);
  ASSERT_EQ(again.status, 201);
  EXPECT_EQ(again.json()["repeated"], true);
  EXPECT_EQ(again.json()["id"], first.json()["id"]);
  EXPECT_EQ(again.json()["subject"], "Замена свечей");
  EXPECT_EQ(leads_named(world, "Повтор Первый"), 1);
}

TEST(OperationToken, SameTokenWithChangedDataIsRefused) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  json lead = {{"name", "Повтор Второй"}, {"subject", "Замена масла"}, {"token", core::new_uuid()}};
  ASSERT_EQ(world.client().post_json("/partner/native-crm/leads", lead, token).status, 201);
  // Each variant changes one field, including fields the original body never sent, so the server
  // must compare the whole payload and not only the keys first sent.
  for (auto change : std::vector<std::pair<const char*, json>>{{"subject", "Замена масла и фильтра"},
                                                                {"carLabel", "Kia Rio"},
                                                                {"source", "WALKIN"}}) {
    json changed = lead;
    changed[change.first] = change.second;
    Reply reply = world.client().post_json("/partner/native-crm/leads", changed, token);
    EXPECT_EQ(reply.status, 409) << change.first;
    EXPECT_EQ(reply.json()["error"], "TOKEN_REUSED");
  }
  EXPECT_EQ(leads_named(world, "Повтор Второй"), 1);
}

TEST(OperationToken, RefusedWriteLeavesTheTokenFree) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  std::string op = core::new_uuid();
  Reply refused = world.client().post_json("/partner/native-crm/leads",
                                           {{"name", "Повтор Третий"}, {"subject", "x"}, {"token", op}}, token);
  // The one-character subject is expected to fail validation, and the retry with the same token
  // must then count as a fresh operation.
  EXPECT_EQ(refused.status, 400);
  Reply accepted = world.client().post_json(
      "/partner/native-crm/leads", {{"name", "Повтор Третий"}, {"subject", "Шумит ремень генератора"}, {"token", op}},
      token);
  EXPECT_EQ(accepted.status, 201);
  EXPECT_FALSE(accepted.json().contains("repeated"));
}

TEST(OperationToken, MalformedTokenIsRefused) {
  World& world = World::get();
  std::string token = world.login(world.demo().owner);
  for (const char* bad : {"short", "with space inside", "токен-по-русски-123"}) {
    Reply reply = world.client().post_json("/partner/native-crm/leads",
                                           {{"name", "Плохой Токен"}, {"subject", "Проверка"}, {"token", bad}}, token);
    EXPECT_EQ(reply.status, 400) << bad;
    EXPECT_EQ(reply.json()["error"], "INVALID_TOKEN") << bad;
  }
  EXPECT_EQ(leads_named(world, "Плохой Токен"), 0);
}

TEST(OperationToken, ConcurrentIdenticalWritesRunOnce) {
  World& world = World::get();
  std::string session = world.login(world.demo().owner);
  json lead = {{"name", "Одновременный Клиент"}, {"subject", "Замена колодок"}, {"token", core::new_uuid()}};
  constexpr int kWriters = 8;
  std::vector<Reply> replies(kWriters);
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    // Each thread writes only its own slot of replies, so the vector needs no lock; every reply
    // must be 201 with the same id, and exactly one may lack repeated.
    writers.emplace_back([&, i] { replies[static_cast<std::size_t>(i)] = world.client().post_json("/partner/native-crm/leads", lead, session); });
  }
  for (auto& writer : writers) writer.join();
  int executed = 0;
  for (const Reply& reply : replies) {
    ASSERT_EQ(reply.status, 201) << reply.body;
    if (!reply.json().contains("repeated")) ++executed;
    EXPECT_EQ(reply.json()["id"], replies[0].json()["id"]);
  }
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(leads_named(world, "Одновременный Клиент"), 1);
}

}  // namespace
}  // namespace crmapi::testing
