// A station's demo database moved from SQLite onto PostgreSQL keeps every row and every rouble, and
// the moved station works.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "core/crypto.h"
#include "core/time.h"
#include "store/sqlite_source.h"
#include "store/sqlite_to_postgresql.h"
#include "store/backend.h"
#include "store/migrations.h"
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
    // The same COUNT(*) text runs on either backend, so the two maps compare equal only if every
    // listed table has the same count on both sides.
    auto count = lease->prepare("SELECT COUNT(*) FROM " + table);
    count.step();
    rows[table] = count.integer(0);
    count.run();
  }
  return rows;
}

// Reads the table list from sqlite_master, so it only works on the SQLite source, leaving out
// SQLite's internal sqlite_ tables. The list is then reused to query the target.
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
  // Skips every test of this fixture unless the environment names a PostgreSQL server; an empty
  // value counts as unset.
  void SetUp() override {
    const char* server = std::getenv(kPostgresqlServerVariable);
    if (server == nullptr || *server == '\0') GTEST_SKIP() << "needs a PostgreSQL server (" << kPostgresqlServerVariable << ")";
  }
};

TEST_F(SqliteToPostgresql, MovesTheDemoStationWithEveryRowAndRouble) {
  World& world = World::get();
  // A new SQLite file with a UUID name in the world's directory, so runs do not share a seeded
  // source.
  const std::string sqlite_path = (world.dir() / ("move-" + core::new_uuid() + ".sqlite")).string();
  store::Database source(sqlite_path);
  seed::DemoCredentials demo;
  {
    auto lease = source.lease();
    // Keeps the demo credentials so the owner can sign in to both servers later. The lease ends
    // with the block, before the move takes its own.
    auto seeded = seed::seed_demo(*lease, core::now_ms(), {}, world.uploads());
    ASSERT_TRUE(seeded) << seeded.error();
    demo = *seeded;
  }
  // A new database from fresh_database; the move refuses a target that is not empty, as the end of
  // this test shows.
  store::Database target(fresh_database(world.dir(), "moved"));
  {
    auto from = source.lease();
    auto to = target.lease();
    auto moved = store::move_sqlite_to_postgresql(*from, *to);
    ASSERT_TRUE(moved) << moved.error();
    // Only lower bounds on the move's own report; exact agreement is checked below by queries that
    // do not use that report.
    EXPECT_GT(moved->rows, 100);
    EXPECT_GT(moved->money.size(), 10u);
  }

  // Row counts and money sums agree, table by table, counted here on their own.
  std::vector<std::string> tables = sqlite_tables(source);
  // schema_migrations is excluded from the comparison, so differences in its rows do not fail the
  // test.
  std::erase(tables, "schema_migrations");
  const auto moved_rows = row_counts(target, tables);
  EXPECT_EQ(row_counts(source, tables), moved_rows);
  const auto money = money_columns(source, tables);
  EXPECT_GT(money.size(), 10u);
  for (const auto& [table, column] : money) {
    // COALESCE turns an empty column's NULL sum into 0, so empty tables compare equal. Sums are
    // read as real and compared with EXPECT_DOUBLE_EQ, which allows a few units in the last place.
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
    // Ordered by id on both sides so the lists line up element by element; equality means each
    // photo row kept its exact file name.
    auto query = lease->prepare("SELECT file_name FROM work_order_photos ORDER BY id");
    while (query.step()) paths.push_back(query.text(0));
    return paths;
  };
  EXPECT_EQ(photo_paths(source), photo_paths(target));

  // Identities continue after the largest moved id.
  {
    auto lease = target.lease();
    std::vector<std::pair<std::string, std::string>> identities;
    // Collects every identity column in the target's current schema; the move must have produced
    // at least one.
    auto query = lease->prepare(
        "SELECT table_name, column_name FROM information_schema.columns "
        "WHERE table_schema = current_schema() AND is_identity = 'YES'");
    while (query.step()) identities.emplace_back(query.text(0), query.text(1));
    ASSERT_FALSE(identities.empty());
    for (const auto& [table, column] : identities) {
      // Yields 1 when the largest moved value does not exceed the column's sequence last_value.
      // For example, max id 57 with last_value 57 passes, and the next generated id is then 58. An
      // unused sequence has a NULL last_value, coalesced to 0, which passes only for an empty
      // table.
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
    // One page of up to 500 orders from each server. The two JSON bodies must be equal, order
    // included.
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
    // The refusal is recognised by the phrase "not empty" in its message.
    EXPECT_NE(again.error().find("not empty"), std::string::npos) << again.error();
  }
  EXPECT_EQ(row_counts(target, tables), in_use_rows);
}

// What the source's own SQL may hold: names made to break out of the move's SQL text or to garble a
// terminal. Each refuses the move before the target is written; then a clean source still moves in.
TEST_F(SqliteToPostgresql, MovesOnlyTheTablesAndColumnsItKnows) {
  World& world = World::get();
  // sql is one statement applied to an otherwise minimal source; refusal is a fragment the error
  // must contain. In each fragment, double quotes, newlines and control bytes appear as \x hex
  // escapes.
  struct Case {
    const char* sql;
    const char* refusal;
  };
  const Case cases[] = {
      {"CREATE TABLE notes_of_mine (id INTEGER PRIMARY KEY, body TEXT)", "does not know, \"notes_of_mine\""},
      {"CREATE TABLE \"users\"\" (id) VALUES ('x'); DROP TABLE stations; --\" (a)",
       "does not know, \"users\\x22 (id) VALUES ('x'); DROP TABLE stations; --\""},
      {"CREATE TABLE \"t\n\x1b[2J\" (a)", "does not know, \"t\\x0a\\x1b[2J\""},
      {"ALTER TABLE users ADD COLUMN \"phone\"\") SELECT 1; --\" TEXT", "\"phone\\x22) SELECT 1; --\" (source only)"},
  };
  // One target serves every case. Each refused move must leave it as it was, which is checked by
  // its users count and by the stations table still existing.
  const std::string target_location = fresh_database(world.dir(), "known");
  store::Database target(target_location);
  auto users_in_target = [&] {
    auto lease = target.lease();
    auto count = lease->prepare("SELECT COUNT(*) FROM users");
    count.step();
    std::int64_t users = count.integer(0);
    count.run();
    return users;
  };
  const std::int64_t users_before = users_in_target();
  for (const Case& c : cases) {
    const std::string path = (world.dir() / ("known-" + core::new_uuid() + ".sqlite")).string();
    {
      // The Database constructor brings the new file to the current schema. The block closes it
      // before SqliteSource reopens the same path.
      store::Database source(path);
      auto lease = source.lease();
      lease->exec("INSERT INTO users (id, phone, name, role, password_hash, active, created_at) "
                  "VALUES ('u1', '+79990000001', 'Владелец', 'SERVICE', 'x', 1, 0)");
      lease->exec(c.sql);
    }
    // Opening succeeds despite the stray table or column, so the refusal has to come from the move
    // itself.
    auto source = store::SqliteSource::open(path);
    ASSERT_TRUE(source) << source.error();
    auto to = target.lease();
    auto moved = store::move_sqlite_to_postgresql((*source)->connection(), *to);
    ASSERT_FALSE(moved) << c.sql;
    EXPECT_NE(moved.error().find(c.refusal), std::string::npos) << moved.error();
    // No raw newline may reach the message, whatever bytes the source's names contain.
    EXPECT_EQ(moved.error().find('\n'), std::string::npos) << moved.error();
  }
  EXPECT_EQ(users_in_target(), users_before);
  auto lease = target.lease();
  // The stations table must still exist, even after the case whose table name contains DROP TABLE
  // stations.
  EXPECT_TRUE(lease->prepare("SELECT 1 FROM information_schema.tables WHERE table_name = 'stations'").has_row());

  // An untouched source at the current schema must still move into the same target, showing the
  // refusals left it usable.
  const std::string clean = (world.dir() / ("known-" + core::new_uuid() + ".sqlite")).string();
  { store::Database source(clean); }
  auto source = store::SqliteSource::open(clean);
  ASSERT_TRUE(source) << source.error();
  // Reuses the lease taken for the stations check above.
  auto moved = store::move_sqlite_to_postgresql((*source)->connection(), *lease);
  EXPECT_TRUE(moved) << moved.error();
}

// Reads the whole file as raw bytes, so a before/after comparison catches any byte changed merely
// by opening it.
std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Ids of the schema steps recorded as applied; a set, because only membership is tested.
std::set<std::int64_t> recorded_steps(store::Connection& db) {
  std::set<std::int64_t> steps;
  auto query = db.prepare("SELECT id FROM schema_migrations");
  while (query.step()) steps.insert(query.integer(0));
  return steps;
}

// The move only reads the station's file. An older schema is brought up to date on a private copy,
// which goes away afterwards; a newer one or a file of another program is refused.
class SqliteSourceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own directory with a tmp folder, and TMPDIR points there, so a private
    // copy can be seen while the source is open and checked for removal afterwards.
    dir_ = World::get().dir() / ("source-" + core::new_uuid());
    std::filesystem::create_directories(dir_ / "tmp");
    const char* tmpdir = std::getenv("TMPDIR");
    // Saves any earlier TMPDIR so TearDown can restore it, or unset it if there was none, keeping
    // later tests off this directory.
    if (tmpdir != nullptr) saved_tmpdir_ = tmpdir;
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (saved_tmpdir_) {
      setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  // A station's file at the newest schema, changed by `sql`, closed.
  std::filesystem::path station_file(const std::string& sql) {
    const std::filesystem::path path = dir_ / (core::new_uuid() + ".sqlite");
    store::Database db(path.string());
    auto lease = db.lease();
    // sql may hold several statements separated by semicolons, as the older-schema test passes.
    if (!sql.empty()) lease->exec(sql);
    return path;
  }
  bool temporary_folder_empty() const { return std::filesystem::is_empty(dir_ / "tmp"); }

  std::filesystem::path dir_;
  std::optional<std::string> saved_tmpdir_;
};

TEST_F(SqliteSourceFile, ReadsAFileAtTheNewestSchemaInPlace) {
  const auto path = station_file("");
  const std::string before = file_bytes(path);
  {
    auto source = store::SqliteSource::open(path);
    ASSERT_TRUE(source) << source.error();
    // At the newest schema no copy is made. The connection reads the file itself but refuses
    // writes, shown by the DELETE throwing DbError, and tmp stays empty.
    EXPECT_FALSE((*source)->migrated_copy());
    EXPECT_THROW((*source)->connection().exec("DELETE FROM schema_migrations"), store::DbError);
    EXPECT_TRUE(temporary_folder_empty());
  }
  EXPECT_EQ(file_bytes(path), before);
}

TEST_F(SqliteSourceFile, BringsAnOlderSchemaUpToDateOnACopyOnly) {
  // The file as it was before the phone lookup indexes (step 33) came.
  const int undone = 33;
  const auto path = station_file("DROP INDEX leads_station_phone; DROP INDEX customers_station_phone; "
                                 "DELETE FROM schema_migrations WHERE id = " + std::to_string(undone));
  const std::string before = file_bytes(path);
  {
    auto source = store::SqliteSource::open(path);
    ASSERT_TRUE(source) << source.error();
    // While the source is open, its copy records step 33 and sits in tmp. Once the source is
    // destroyed, tmp is empty again and the original file is byte-for-byte unchanged.
    EXPECT_TRUE((*source)->migrated_copy());
    EXPECT_TRUE(recorded_steps((*source)->connection()).count(undone));
    EXPECT_FALSE(temporary_folder_empty());
  }
  EXPECT_TRUE(temporary_folder_empty());
  EXPECT_EQ(file_bytes(path), before);
  // A plain backend connection, bypassing SqliteSource, reads what the original file itself
  // records: still no step 33.
  auto reader = store::open_backend(path.string());
  store::Connection original(std::move(reader));
  EXPECT_FALSE(recorded_steps(original).count(undone));
}

TEST_F(SqliteSourceFile, RefusesAFileOfANewerVersionOrAnotherProgram) {
  struct Case {
    std::string path;
    const char* refusal;
  };
  const std::string foreign = (dir_ / "foreign.sqlite").string();
  // A SQLite file with one unrelated table and no schema_migrations table.
  store::Connection(store::open_backend(foreign)).exec("CREATE TABLE t (a)");
  const Case cases[] = {
      {station_file("INSERT INTO schema_migrations (id, name, applied_at) VALUES (9999, 'future', 0)").string(),
       "newer crm-api (schema step 9999"},
      {foreign, "not a crm-api database"},
  };
  for (const Case& c : cases) {
    const std::string before = file_bytes(c.path);
    auto source = store::SqliteSource::open(c.path);
    ASSERT_FALSE(source) << c.path;
    EXPECT_NE(source.error().find(c.refusal), std::string::npos) << source.error();
    // Even a refused open must leave the file's bytes unchanged.
    EXPECT_EQ(file_bytes(c.path), before);
  }
  EXPECT_TRUE(temporary_folder_empty());
}

}  // namespace
}  // namespace crmapi::testing
