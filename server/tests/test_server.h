#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "api/context.h"
#include "http/router.h"
#include "http/server.h"
#include "seed/demo_station.h"
#include "store/db.h"
#include "tests/test_client.h"

namespace crmapi::testing {

// One running crm-api on loopback over a database file.
class ServerInstance {
 public:
  // `tune` may change the server's options (limits, origins) before it starts.
  ServerInstance(store::Database& db, api::ApiSettings settings, const std::string& cert, const std::string& key,
                 const std::function<void(http::ServerOptions&)>& tune = {});
  ~ServerInstance();
  std::uint16_t port() const { return server_->port(); }
  const http::Server& server() const { return *server_; }

 private:
  std::unique_ptr<api::ApiContext> ctx_;
  http::Router router_;
  std::unique_ptr<http::Server> server_;
};

// The shared test world of one test process: a temporary folder with a self-signed certificate, a
// real SQLite file holding the demo station, and a server on an ephemeral port.
class World {
 public:
  static World& get();

  const std::filesystem::path& dir() const { return dir_; }
  store::Database& db() { return *db_; }
  const seed::DemoCredentials& demo() const { return demo_; }
  Client client() const { return Client(server_->port(), cert_); }
  const std::string& cert() const { return cert_; }
  const std::string& key() const { return key_; }
  std::filesystem::path uploads() const { return dir_ / "uploads"; }
  std::filesystem::path updates() const { return dir_ / "updates"; }

  // Signs in and returns the session token from the cookie.
  std::string login(const seed::Credential& who) const;
  static std::string login(const Client& client, const seed::Credential& who);

  api::ApiSettings settings() const;

  ~World();

 private:
  World();
  std::filesystem::path dir_;
  std::string cert_;
  std::string key_;
  std::unique_ptr<store::Database> db_;
  seed::DemoCredentials demo_;
  std::unique_ptr<ServerInstance> server_;
};

// The first column of the first row of a query with one text parameter ("" when no row).
std::string scalar_text(store::Database& db, std::string_view sql, const std::string& param);

// The token in "kalderovin_session=<token>; ..." of a Set-Cookie, or empty.
std::string session_token_of(const Reply& reply);

}  // namespace crmapi::testing
