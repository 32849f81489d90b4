// A station's demo database moved from SQLite onto PostgreSQL keeps every row and every rouble, and
// the moved station works.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "core/crypto.h"
#include "core/time.h"
#include "store/sqlite_to_postgresql.h"
#include "tests/test_database.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Row counts per table, counted independently of the move.
std::map<std::string, std::int64_t> row_counts(store::Database& db, const std::vector<std::string>& tables) {
  std::map<std::string, std::int64_t> rows;
  auto lease = db.lease();
  for (const std::string& table : tables) {
    auto count = lease->prepare("SELECT COUNT(*) FROM " + table);
    count.step();
    rows[table] = count.integer(0);
    count.run();
  }
  return rows;
}

std::vector<std::string> sqlite_tables(store::Database& db) {
  std::vector<std::string> tables;
  auto lease = db.lease();
  auto query = lease->prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
  while (query.step()) tables.push_back(query.text(0));
  return tables;
}

// Every "table.column" holding money ("…_rub", "…_kopecks").
std::vector<std::pair<std::string, std::string>> money_columns(store::Database& db,
                                                               const std::vector<std::string>& tables) {
  std::vector<std::pair<std::string, std::string>> columns;
  auto lease = db.lease();
  for (const std::string& table : tables) {
    auto info = lease->prepare("SELECT name FROM pragma_table_info(?1)");
    info.bind(1, table);
    while (info.step()) {
      std::string column = info.text(0);
      if (column.ends_with("_rub") || column.ends_with("_kopecks")) columns.emplace_back(table, column);
    }
  }
  return columns;
}

class SqliteToPostgresql : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* server = std::getenv(kPostgresqlServerVariable);
    if (server == nullptr || *server == '\0') GTEST_SKIP() << "needs a PostgreSQL server (" << kPostgresqlServerVariable << ")";
  }
};

TEST_F(SqliteToPostgresql, MovesTheDemoStationWithEveryRowAndRouble) {
  World& world = World::get();
  const std::string sqlite_path = (world.dir() / ("move-" + core::new_uuid() + ".sqlite")).string();
  store::Database source(sqlite_path);
  seed::DemoCredentials demo;
  {
    auto lease = source.lease();
    auto seeded = seed::seed_demo(*lease, core::now_ms(), {}, world.uploads());
    ASSERT_TRUE(seeded) << seeded.error();
    demo = *seeded;
  }
  store::Database target(fresh_database(world.dir(), "moved"));
  {
    auto from = source.lease();
    auto to = target.lease();
    auto moved = store::move_sqlite_to_postgresql(*from, *to);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_GT(moved->rows, 100);
    EXPECT_GT(moved->money_columns_checked, 10u);
  }

  // Row counts and money sums agree, table by table, counted here on their own.
  std::vector<std::string> tables = sqlite_tables(source);
  std::erase(tables, "schema_migrations");
  const auto moved_rows = row_counts(target, tables);
  EXPECT_EQ(row_counts(source, tables), moved_rows);
  const auto money = money_columns(source, tables);
  EXPECT_GT(money.size(), 10u);
  for (const auto& [table, column] : money) {
    auto sum = [&](store::Database& db) {
      auto lease = db.lease();
      auto query = lease->prepare("SELECT COALESCE(SUM(" + column + "), 0) FROM " + table);
      query.step();
      double value = query.real(0);
      query.run();
      return value;
    };
    EXPECT_DOUBLE_EQ(sum(source), sum(target)) << table << "." << column;
  }

  // Uploads keep their references exactly.
  auto photo_paths = [](store::Database& db) {
    std::vector<std::string> paths;
    auto lease = db.lease();
    auto query = lease->prepare("SELECT file_name FROM work_order_photos ORDER BY id");
    while (query.step()) paths.push_back(query.text(0));
    return paths;
  };
  EXPECT_EQ(photo_paths(source), photo_paths(target));

  // Identities continue after the largest moved id.
  {
    auto lease = target.lease();
    std::vector<std::pair<std::string, std::string>> identities;
    auto query = lease->prepare(
        "SELECT table_name, column_name FROM information_schema.columns "
        "WHERE table_schema = current_schema() AND is_identity = 'YES'");
    while (query.step()) identities.emplace_back(query.text(0), query.text(1));
    ASSERT_FALSE(identities.empty());
    for (const auto& [table, column] : identities) {
      auto check = lease->prepare("SELECT (SELECT COALESCE(MAX(" + column + "), 0) FROM " + table +
                                  ") <= COALESCE((SELECT last_value FROM pg_sequences WHERE schemaname || '.' || "
                                  "sequencename = pg_get_serial_sequence(?1, ?2)), 0)");
      check.bind(1, table).bind(2, column);
      ASSERT_TRUE(check.step());
      EXPECT_EQ(check.integer(0), 1) << table << "." << column;
      check.run();
    }
  }

  // The moved station works: its owner signs in and reads the same work orders.
  ServerInstance on_sqlite(source, world.settings(), world.cert(), world.key());
  ServerInstance on_postgresql(target, world.settings(), world.cert(), world.key());
  auto orders = [&](const ServerInstance& server) {
    Client client(server.port(), world.cert());
    std::string token = World::login(client, demo.owner);
    Reply reply = client.get("/partner/native-crm/orders?limit=500", token);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json();
  };
  EXPECT_EQ(orders(on_sqlite), orders(on_postgresql));

  // A second move into the same database, now in use, is refused and changes nothing.
  const auto in_use_rows = row_counts(target, tables);
  {
    auto from = source.lease();
    auto to = target.lease();
    auto again = store::move_sqlite_to_postgresql(*from, *to);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().find("not empty"), std::string::npos) << again.error();
  }
  EXPECT_EQ(row_counts(target, tables), in_use_rows);
}

}  // namespace
}  // namespace crmapi::testing
