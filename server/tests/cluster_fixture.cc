/*
 * Builds a multi-node test cluster in which every node opens its own store::Database on one fresh
 * database location under the shared World directory, and gets a ServerInstance built with the
 * World's certificate and key. Accounts and stations are seeded through node 0's Database. Other
 * nodes see that data only through the shared storage, so any state kept per process shows up as
 * disagreement between nodes. Clients and sign-ins pick a node by index, and servers_.at throws on
 * an index past the end.
 */
#include "tests/cluster_fixture.h"

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "store/accounts.h"
#include "tests/test_database.h"

namespace crmapi::testing {

namespace {

// The suffix is 1'000'000 plus a random draw, so it keeps seven digits for draws up to 8'999'998
// and to_string drops no leading zero. Collisions with existing phones are not checked here.
std::string new_phone() { return "+7993" + std::to_string(1'000'000 + core::random_below(8'999'999)); }

}  // namespace

Cluster::Cluster(std::size_t nodes, const api::ApiSettings& settings) {
  World& world = World::get();
  // The uuid in the name gives each Cluster its own database, so two clusters in one test run
  // never see each other's rows.
  const std::string location = fresh_database(world.dir(), "cluster-" + core::new_uuid());
  for (std::size_t i = 0; i < nodes; ++i) {
    // Each node opens the same location separately, as separate server processes would.
    databases_.push_back(std::make_unique<store::Database>(location));
    servers_.push_back(std::make_unique<ServerInstance>(*databases_.back(), settings, world.cert(), world.key()));
  }
}

// Servers are cleared before the databases they were built over, so no server outlives its
// Database.
Cluster::~Cluster() {
  servers_.clear();
  databases_.clear();
}

Client Cluster::client(std::size_t node, const std::string& address) const {
  // Every client trusts the World certificate; `address` only sets where its requests appear to
  // come from.
  return Client(servers_.at(node)->port(), World::get().cert(), address);
}

seed::Credential new_account(store::Database& db, const std::string& role) {
  // The last field is left empty for a plain account.
  seed::Credential who{new_phone(), core::new_password(), "Пользователь " + role, ""};
  auto lease = db.lease();
  auto created = store::create_user(*lease, {who.phone, who.name, role, who.password});
  // A failed create is recorded as a test failure but the credential is still returned, so the
  // test goes on and a later sign-in with it fails.
  EXPECT_TRUE(created) << (created ? "" : created.error());
  return who;
}

std::pair<seed::Credential, std::string> new_station(store::Database& db) {
  seed::Credential owner = new_account(db, "SERVICE");
  auto lease = db.lease();
  auto station = store::create_station(*lease, owner.phone, "СТО " + owner.phone, "APPROVED");
  EXPECT_TRUE(station) << (station ? "" : station.error());
  // When the station could not be created, the id is an empty string.
  return {owner, station ? *station : std::string()};
}

seed::Credential Cluster::add_user(const std::string& role) { return new_account(db(), role); }

std::pair<seed::Credential, std::string> Cluster::add_station() { return new_station(db()); }

std::string Cluster::sign_in(std::size_t node, const seed::Credential& who) const {
  return World::login(client(node), who);
}

}  // namespace crmapi::testing
