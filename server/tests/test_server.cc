/*
 * Runs the API inside the test process. World is built on the first World::get() and lives as long
 * as the process: a temporary folder with a certificate and key, folders for uploads and updates,
 * a seeded database and one ServerInstance. ServerInstance wires an ApiContext into a router and
 * starts an HTTPS server on an ephemeral loopback port, then stops it when destroyed.
 */
#include "tests/test_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "api/areas.h"
#include "core/crypto.h"
#include "core/time.h"
#include "tests/test_certificate.h"
#include "tests/test_database.h"

namespace crmapi::testing {

ServerInstance::ServerInstance(store::Database& db, api::ApiSettings settings, const std::string& cert,
                               const std::string& key, const std::function<void(http::ServerOptions&)>& tune)
    : ctx_(std::make_unique<api::ApiContext>(db, std::move(settings))) {
  api::build_router(router_, *ctx_);
  http::ServerOptions options;
  options.address = "127.0.0.1";
  // Port 0 lets the system pick a free port, which port() reads back.
  options.port = 0;
  options.cert_file = cert;
  options.key_file = key;
  options.threads = 4;
  options.web_origins = {"https://crm.test"};
  api::connect_session_check(options, *ctx_);
  // tune runs after every default and the session check are set, so it can override any of them.
  if (tune) tune(options);
  server_ = std::make_unique<http::Server>(options, router_);
  auto started = server_->start();
  if (!started) throw std::runtime_error(started.error());
}

ServerInstance::~ServerInstance() { server_->stop(); }

World& World::get() {
  static World world;
  return world;
}

World::World() {
  core::init_crypto();
  std::string pattern = (std::filesystem::temp_directory_path() / "crmapi-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = pattern;
  cert_ = (dir_ / "server.pem").string();
  key_ = (dir_ / "server.key").string();
  make_test_certificate(cert_, key_);
  // The upload folder must exist before seeding, since seed_demo is given uploads().
  std::filesystem::create_directories(uploads());
  std::filesystem::create_directories(updates());
  db_ = std::make_unique<store::Database>(fresh_database(dir_, "crm"));
  auto lease = db_->lease();
  auto seeded = seed::seed_demo(*lease, core::now_ms(), {}, uploads());
  if (!seeded) throw std::runtime_error(seeded.error());
  demo_ = *seeded;
  server_ = std::make_unique<ServerInstance>(*db_, settings(), cert_, key_);
}

World::~World() {
  // The server is destroyed before the database it serves; then the folder is removed, with errors
  // ignored.
  server_.reset();
  db_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

api::ApiSettings World::settings() const {
  api::ApiSettings settings;
  settings.session_idle = std::chrono::minutes(60);
  settings.uploads_dir = uploads();
  settings.updates_dir = updates();
  // The temporary folder's random name makes the key of this run.
  settings.supplier_key = *api::suppliers::SecretKey::from_hex(core::sha256_hex(dir_.string()));
  return settings;
}

std::string scalar_text(store::Database& db, std::string_view sql, const std::string& param) {
  auto lease = db.lease();
  auto query = lease->prepare(sql);
  query.bind(1, param);
  std::string out = query.step() ? query.text(0) : std::string();
  query.run();
  return out;
}

std::string session_token_of(const Reply& reply) {
  for (const std::string& cookie : reply.all("set-cookie")) {
    const std::string prefix = "kalderovin_session=";
    if (cookie.rfind(prefix, 0) != 0) continue;
    // "kalderovin_session=abc; Path=/" gives "abc". With no ';', find yields npos and the rest of
    // the cookie is taken.
    return cookie.substr(prefix.size(), cookie.find(';') - prefix.size());
  }
  return {};
}

std::string World::login(const Client& client, const seed::Credential& who) {
  Reply reply = client.post_json("/auth/password/login", {{"phone", who.phone}, {"password", who.password}});
  // A refused sign-in throws with the reply body instead of returning an empty token.
  if (reply.status != 200) throw std::runtime_error("sign-in failed: " + reply.body);
  return session_token_of(reply);
}

std::string World::login(const seed::Credential& who) const { return login(client(), who); }

}  // namespace crmapi::testing
