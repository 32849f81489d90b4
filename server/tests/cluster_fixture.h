#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "api/context.h"
#include "seed/demo_station.h"
#include "store/db.h"
#include "tests/test_client.h"
#include "tests/test_server.h"

namespace crmapi::testing {

// A new account on `db` that can sign in (role SERVICE, CLIENT or ADMIN).
seed::Credential new_account(store::Database& db, const std::string& role);
// A new SERVICE account on `db` with an approved station of its own: the owner and the station's id.
std::pair<seed::Credential, std::string> new_station(store::Database& db);

// crm-api servers over one new database of their own, each with its own Database opened on it: what
// several processes behind one address are. State kept per process would show as disagreement here.
// On SQLite the database is a file; with KCRM_TEST_POSTGRESQL it is a new PostgreSQL database.
class Cluster {
 public:
  explicit Cluster(std::size_t nodes = 2, const api::ApiSettings& settings = World::get().settings());
  ~Cluster();

  std::size_t size() const { return servers_.size(); }
  store::Database& db(std::size_t node = 0) { return *databases_.at(node); }
  // A client of one server, its requests coming from `address` ("127.0.0.2").
  Client client(std::size_t node, const std::string& address = "127.0.0.1") const;

  // A new account that can sign in (role SERVICE, CLIENT or ADMIN).
  seed::Credential add_user(const std::string& role);
  // A new SERVICE account with an approved station of its own: the owner and the station's id.
  std::pair<seed::Credential, std::string> add_station();
  // Signs in on one server and returns the session token.
  std::string sign_in(std::size_t node, const seed::Credential& who) const;

 private:
  std::vector<std::unique_ptr<store::Database>> databases_;
  std::vector<std::unique_ptr<ServerInstance>> servers_;
};

}  // namespace crmapi::testing
