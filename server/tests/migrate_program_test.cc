// `crm-api migrate-sqlite-to-postgresql` as a station's administrator runs it: a demo station seeded
// by the program into a SQLite file is moved onto PostgreSQL, the figures it prints agree with both
// databases, and `crm-api serve` on the target answers with the moved data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "core/crypto.h"
#include "store/backend.h"
#include "store/sqlite_backend.h"
#include "tests/crm_api_process.h"
#include "tests/test_database.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

// Reads the whole file as bytes, so the source database can be compared byte for byte before and
// after the move.
std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The same connection string with a password that PostgreSQL's trust authentication ignores.
std::string with_password(const std::string& location, const std::string& password) {
  const std::size_t authority = location.find("://") + 3;
  return location.substr(0, authority) + "crm:" + password + "@" + location.substr(authority);
}

// Returns the first column of the first row as a double, so COUNT and SUM results from either
// backend compare against `std::stod` of the printed text.
double scalar(store::Connection& db, const std::string& sql) {
  auto query = db.prepare(sql);
  query.step();
  double value = query.real(0);
  query.run();
  return value;
}

// The demo work orders as the station's owner reads them from a running server.
json demo_orders(const ServeProcess& server, const seed::Credential& owner) {
  // Signs in afresh on the given server and asks for up to 500 orders in a single reply.
  Client client(server.port(), ProgramWorld::get().cert().string());
  Reply reply = client.get("/partner/native-crm/orders?limit=500", World::login(client, owner));
  EXPECT_EQ(reply.status, 200) << reply.body;
  return reply.json();
}

// SetUp skips, rather than fails, when the crm-api program is not configured or the PostgreSQL
// server variable is unset or empty.
class MigrateProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (crm_api_program().empty()) GTEST_SKIP() << "needs the crm-api program (KCRM_CRM_API)";
    const char* server = std::getenv(kPostgresqlServerVariable);
    if (server == nullptr || *server == '\0') GTEST_SKIP() << "needs a PostgreSQL server (" << kPostgresqlServerVariable << ")";
  }
};

// The steps run in order: seed a SQLite file with the program, keep its bytes, move it into a
// fresh database, check every printed figure against both sides, serve both, then try the move
// again.
TEST_F(MigrateProgram, MovesASeededStationThatThenServesOnPostgresql) {
  const std::filesystem::path dir = ProgramWorld::get().dir() / ("move-" + core::new_uuid());
  std::filesystem::create_directories(dir);
  const std::string source = (dir / "station.sqlite").string();
  ProgramRun seeded = run_crm_api({"seed-demo", "--db", source, "--credentials-json", (dir / "credentials.json").string()});
  ASSERT_EQ(seeded.exit_code, 0) << seeded.output;
  const json credentials = json::parse(file_text(dir / "credentials.json"));
  // The owner's phone and password come from the JSON the seed wrote; the last two fields are left
  // empty.
  const seed::Credential owner{credentials["owner"]["phone"], credentials["owner"]["password"], "", ""};
  const std::string source_bytes = file_text(source);

  const std::string password = "pw-" + core::new_uuid();
  const std::string target = fresh_database(dir, "moved");
  // The password appears only inside --to, so the next check shows the program does not echo it.
  ProgramRun moved = run_crm_api({"migrate-sqlite-to-postgresql", "--from", source, "--to", with_password(target, password)});
  ASSERT_EQ(moved.exit_code, 0) << moved.output;
  EXPECT_EQ(moved.output.find(password), std::string::npos) << moved.output;
  EXPECT_EQ(file_text(source), source_bytes) << "the source file changed";

  // Every count and sum it printed holds on both sides, and every table with rows is printed.
  store::Connection from(store::open_sqlite(source, store::SqliteAccess::ReadOnly));
  store::Connection to(store::open_backend(target));
  // Per-table lines must match whole. The summary is matched with `regex_search`, so text after
  // "agree" is allowed.
  const std::regex rows_line("^rows ([a-z0-9_]+) ([0-9]+)$");
  const std::regex sum_line("^sum ([a-z0-9_]+)\\.([a-z0-9_]+) (-?[0-9.]+)$");
  const std::regex total_line("^moved ([0-9]+) rows in ([0-9]+) tables; row counts and ([0-9]+) money sums agree");
  std::map<std::string, std::int64_t> printed_rows;
  std::int64_t total = -1;
  int sums = 0;
  std::istringstream lines(moved.output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, rows_line)) {
      printed_rows[m[1]] = std::stoll(m[2]);
      const std::string count = "SELECT COUNT(*) FROM " + m[1].str();
      // COUNT results are compared as doubles; integers of this size compare exactly.
      EXPECT_EQ(scalar(from, count), std::stod(m[2])) << line;
      EXPECT_EQ(scalar(to, count), std::stod(m[2])) << line;
    } else if (std::regex_match(line, m, sum_line)) {
      ++sums;
      const std::string sum = "SELECT COALESCE(SUM(" + m[2].str() + "), 0) FROM " + m[1].str();
      // A tolerance of 0.005 absorbs rounding in the printed decimal value.
      EXPECT_NEAR(scalar(from, sum), std::stod(m[3]), 0.005) << line;
      EXPECT_NEAR(scalar(to, sum), std::stod(m[3]), 0.005) << line;
    } else if (std::regex_search(line, m, total_line)) {
      total = std::stoll(m[1]);
    }
  }
  // Requiring more than ten sum lines keeps the loop from passing with nothing checked.
  EXPECT_GT(sums, 10);
  std::int64_t printed_total = 0;
  for (const auto& [table, rows] : printed_rows) printed_total += rows;
  // `total` stays -1 if no summary line matched, so a missing summary fails here as well as a
  // wrong one.
  EXPECT_EQ(total, printed_total) << moved.output;
  {
    // Every SQLite table holding rows must have a printed rows line. Internal sqlite_ tables and
    // schema_migrations are left out of this check.
    auto tables = from.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name <> 'schema_migrations'");
    while (tables.step()) {
      const std::string table = tables.text(0);
      if (scalar(from, "SELECT COUNT(*) FROM " + table) > 0) {
        EXPECT_TRUE(printed_rows.count(table)) << table;
      }
    }
  }

  // The program serving the moved database shows the owner the same work orders as on SQLite.
  {
    // Both servers run together inside this scope and stop at its end; the two order lists must be
    // equal as whole JSON.
    ServeProcess on_postgresql(target);
    ServeProcess on_sqlite(source);
    const json orders = demo_orders(on_postgresql, owner);
    EXPECT_FALSE(orders.empty());
    EXPECT_EQ(orders, demo_orders(on_sqlite, owner));
  }

  // A second move into the database now in use is refused and changes nothing.
  const double users = scalar(to, "SELECT COUNT(*) FROM users");
  const double sessions = scalar(to, "SELECT COUNT(*) FROM sessions");
  // The second run targets the now populated database. Users and sessions were counted after
  // serving, which added sessions through sign-in, so unchanged counts show the refused run wrote
  // nothing.
  ProgramRun again = run_crm_api({"migrate-sqlite-to-postgresql", "--from", source, "--to", target});
  EXPECT_NE(again.exit_code, 0);
  EXPECT_NE(again.output.find("not empty"), std::string::npos) << again.output;
  EXPECT_EQ(scalar(to, "SELECT COUNT(*) FROM users"), users);
  EXPECT_EQ(scalar(to, "SELECT COUNT(*) FROM sessions"), sessions);
}

// A connection string's password shows nowhere in what the program prints, whatever goes wrong.
TEST_F(MigrateProgram, NeverPrintsThePasswordOfTheConnectionString) {
  const std::filesystem::path dir = ProgramWorld::get().dir() / ("secret-" + core::new_uuid());
  std::filesystem::create_directories(dir);
  const std::string source = (dir / "station.sqlite").string();
  { store::Database created(source); }
  const std::string password = "pw-" + core::new_uuid();
  // A database named no_such_db on the configured server, with the password inserted, so the
  // connection itself fails.
  const std::string missing = with_password(with_database(std::getenv(kPostgresqlServerVariable), "no_such_db"), password);
  // The runs cover an unreachable database, a malformed percent escape, an unclosed bracket in the
  // host, the --to= spelling, a target without --to, and source and target swapped.
  const std::vector<std::vector<std::string>> runs = {
      {"--from", source, "--to", missing},
      {"--from", source, "--to", "postgresql://crm:" + password + "%zz@/crm?host=/nonexistent"},
      {"--from", source, "--to", "postgresql://crm:" + password + "@[::1/crm"},
      {"--from", source, "--to=postgresql://crm:" + password + "@localhost/crm"},
      {"--from", source, "postgresql://crm:" + password + "@localhost/crm"},
      {"--from", "postgresql://crm:" + password + "@localhost/crm", "--to", source},
  };
  for (const auto& args : runs) {
    std::vector<std::string> command{"migrate-sqlite-to-postgresql"};
    command.insert(command.end(), args.begin(), args.end());
    ProgramRun run = run_crm_api(command);
    EXPECT_NE(run.exit_code, 0) << run.output;
    // Each failure must print something, and none of that output may contain the password.
    EXPECT_FALSE(run.output.empty());
    EXPECT_EQ(run.output.find(password), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace crmapi::testing
