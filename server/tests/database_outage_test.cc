/*
 * Takes a PostgreSQL database offline under a running server and checks the server's answers
 * during and after the outage. The test seeds an owner and an approved station through a lease,
 * reads the database's name, starts the server and posts one customer. A separate admin backend
 * then refuses new connections and terminates existing ones. Reads and a write must get 503, and
 * after connections are allowed again the customer posted before the outage is listed while the
 * refused one is not.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "core/crypto.h"
#include "store/accounts.h"
#include "store/backend.h"
#include "tests/test_database.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

const std::string kCustomers = "/partner/native-crm/customers";

// Linear scan over a JSON array; a customer without "name" compares as the empty string.
bool lists(const nlohmann::json& customers, const std::string& name) {
  for (const auto& customer : customers) {
    if (customer.value("name", "") == name) return true;
  }
  return false;
}

std::string fresh_phone() {
  // Seeded once per process, so every call continues one sequence. 1'000'000 + r % 9'000'000 lies
  // in 1,000,000..9,999,999, always seven digits; for example r % 9'000'000 = 42 gives
  // "+79961000042".
  static std::mt19937_64 random{std::random_device{}()};
  return "+7996" + std::to_string(1'000'000 + random() % 9'000'000);
}

// Backends still connected to `database`, as the server that hosts it counts them.
std::int64_t backends_of(store::ConnectionBackend& admin, const std::string& database) {
  auto& count = admin.prepare("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = ?1");
  count.bind_text(1, database);
  count.step();
  std::int64_t n = count.integer(0);
  // Reset after reading so the poll loop can step the same prepared statement again on its next
  // call.
  count.reset();
  return n;
}

// The database stops taking connections and loses the ones it had under a running server: routes
// answer 503 DATABASE_UNAVAILABLE, and once it is back the server serves again with every write it
// acknowledged and none it refused.
TEST(DatabaseOutage, RoutesAnswerUnavailableAndAcknowledgedWritesSurvive) {
  // Without a non-empty server location the admin connection below cannot be opened, so the test
  // is skipped.
  const char* server_location = std::getenv(kPostgresqlServerVariable);
  if (server_location == nullptr || *server_location == '\0') GTEST_SKIP() << "needs a PostgreSQL server";
  World& world = World::get();
  store::Database db(fresh_database(world.dir(), "outage"));
  seed::Credential owner{fresh_phone(), core::new_password(), "Владелец", ""};
  std::string database;
  {
    auto lease = db.lease();
    ASSERT_TRUE(store::create_user(*lease, {owner.phone, owner.name, "SERVICE", owner.password}));
    ASSERT_TRUE(store::create_station(*lease, owner.phone, "Сервис на обрыве", "APPROVED"));
    // The admin statements address the database by name, so its actual name is read here.
    auto name = lease->prepare("SELECT current_database()");
    ASSERT_TRUE(name.step());
    database = name.text(0);
  }
  ServerInstance instance(db, world.settings(), world.cert(), world.key());
  Client client(instance.port(), world.cert());
  std::string token = World::login(client, owner);
  // Acknowledged with 201 before the outage; it must still be listed afterwards.
  Reply kept = client.post_json(kCustomers, {{"name", "Записан до обрыва"}}, token);
  ASSERT_EQ(kept.status, 201) << kept.body;

  auto admin = store::open_backend(server_location);
  // Connections are refused before the existing ones are terminated, so no client can reconnect in
  // between.
  admin->exec_native("ALTER DATABASE " + database + " ALLOW_CONNECTIONS false");
  admin->exec_native("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + database + "'");
  // Termination does not take effect at once, so the count is polled every 20 ms for up to 20 s
  // before asserting zero.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (backends_of(*admin, database) > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(backends_of(*admin, database), 0);

  for (int attempt = 0; attempt < 2; ++attempt) {  // the lost pooled connection, then a refused new one
    Reply read = client.get(kCustomers + "?q=", token);
    EXPECT_EQ(read.status, 503) << read.body;
    EXPECT_EQ(read.json().value("error", ""), "DATABASE_UNAVAILABLE") << read.body;
  }
  Reply refused = client.post_json(kCustomers, {{"name", "Записан во время обрыва"}}, token);
  EXPECT_EQ(refused.status, 503) << refused.body;

  admin->exec_native("ALTER DATABASE " + database + " ALLOW_CONNECTIONS true");
  // No restart of the server happens in between, so this read passes only if the server opens a
  // new connection on demand.
  Reply after = client.get(kCustomers + "?q=", token);
  ASSERT_EQ(after.status, 200) << after.body;
  EXPECT_TRUE(lists(after.json(), "Записан до обрыва")) << after.body;
  EXPECT_FALSE(lists(after.json(), "Записан во время обрыва")) << after.body;
}

}  // namespace
}  // namespace crmapi::testing
