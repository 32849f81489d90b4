/*
 * Picks the database for a test world. With the PostgreSQL variable unset or empty, it is a SQLite
 * file under the given folder. Otherwise it creates a new database on that server and returns a
 * connection string built by with_database.
 */
#include "tests/test_database.h"

#include <cstdlib>

#include "core/crypto.h"
#include "store/backend.h"

namespace crmapi::testing {

std::string with_database(std::string_view conninfo, std::string_view database) {
  std::size_t scheme_end = conninfo.find("://");
  std::size_t path = conninfo.find('/', scheme_end == std::string_view::npos ? 0 : scheme_end + 3);
  std::size_t query = conninfo.find('?');
  if (path == std::string_view::npos || (query != std::string_view::npos && path > query)) path = query;
  std::string out(conninfo.substr(0, path));
  out += "/" + std::string(database);
  if (query != std::string_view::npos) out += conninfo.substr(query);
  return out;
}

std::string fresh_database(const std::filesystem::path& dir, std::string_view name) {
  const char* server = std::getenv(kPostgresqlServerVariable);
  if (server == nullptr || *server == '\0') return (dir / (std::string(name) + ".sqlite")).string();
  std::string database = "crmtest_";
  for (char c : core::new_uuid()) {
    if (c != '-') database.push_back(c);
  }
  store::open_backend(server)->exec_native("CREATE DATABASE " + database);
  return with_database(server, database);
}

}  // namespace crmapi::testing
