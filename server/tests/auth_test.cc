/*
 * Checks password sign-in, its throttling, the generic call limiter and the life of sessions.
 * Tests on the shared World sign in with demo credentials. Where needed, they edit the sessions
 * table through a database lease, either to see what is stored or to age a session. The limit
 * tests each start a Cluster with its own database and servers. Two of them drive LoginLimiter and
 * CallLimiter directly, with a clock value they advance themselves instead of waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <thread>

#include "api/login_limiter.h"

#include "core/crypto.h"
#include "core/phone.h"
#include "core/time.h"
#include "tests/cluster_fixture.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

TEST(SignIn, SetsASessionCookieThatOpensTheSession) {
  World& world = World::get();
  Client client = world.client();
  Reply reply = client.post_json("/auth/password/login",
                                 {{"phone", world.demo().owner.phone}, {"password", world.demo().owner.password}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  std::string cookie = reply.header("set-cookie");
  // Each attribute must appear as a substring of the Set-Cookie value.
  for (const char* attribute : {"; Path=/", "; HttpOnly", "; Secure", "; SameSite=Lax"}) {
    EXPECT_NE(cookie.find(attribute), std::string::npos) << cookie;
  }
  std::string token = session_token_of(reply);
  // The token has a fixed length of 43 characters and must pass core::is_valid_session_token.
  EXPECT_EQ(token.size(), 43u);
  EXPECT_TRUE(core::is_valid_session_token(token));

  // The same token must open the session both as a bearer header and as one cookie among others in
  // a Cookie header.
  for (const std::string& header : {"Authorization: Bearer " + token, "Cookie: theme=dark; kalderovin_session=" + token}) {
    Reply session = client.send("GET", "/auth/session", {}, {header});
    ASSERT_EQ(session.status, 200);
    json body = session.json();
    EXPECT_EQ(body["authenticated"], true) << header;
    EXPECT_EQ(body["user"]["role"], "SERVICE");
    EXPECT_EQ(body["user"]["name"], world.demo().owner.name);
  }

  // Only a hash of the token is stored.
  auto lease = world.db().lease();
  // Counts rows whose hash equals either the SHA-256 of the token or the raw token, and expects
  // exactly one. The second query shows the raw token matches none, so only the hash is stored.
  auto rows = lease->prepare("SELECT COUNT(*) FROM sessions WHERE token_hash = ?1 OR token_hash = ?2");
  rows.bind(1, core::sha256_hex(token)).bind(2, token);
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.integer(0), 1);
  rows.run();
  auto clear = lease->prepare("SELECT COUNT(*) FROM sessions WHERE token_hash = ?1");
  clear.bind(1, token);
  clear.step();
  EXPECT_EQ(clear.integer(0), 0);
  clear.run();
}

TEST(SignIn, AcceptsEveryPhoneSpellingOfTheSameNumber) {
  World& world = World::get();
  // Four spellings of one number all reach the same account: with and without the country code,
  // with a leading 8, and with punctuation.
  for (const char* phone : {"8 (999) 100-00-02", "9991000002", "+7 999 100 00 02", "79991000002"}) {
    Reply reply = world.client().post_json("/auth/password/login",
                                           {{"phone", phone}, {"password", world.demo().employees[0].password}});
    EXPECT_EQ(reply.status, 200) << phone << " " << reply.body;
  }
}

TEST(SignIn, RefusesWithOneCodePerKindOfFault) {
  World& world = World::get();
  const auto& owner = world.demo().owner;
  // An unknown phone, a wrong or empty password and an unreadable phone all get the same 401
  // INVALID_CREDENTIALS, so the reply does not reveal which part was wrong. Only a missing field,
  // or a phone of the wrong JSON type, is a validation error. Text that is not a JSON object is
  // INVALID_JSON.
  struct Case {
    std::string body;
    long status;
    const char* error;
  } cases[] = {
      {json{{"phone", "+79990000077"}, {"password", owner.password}}.dump(), 401, "INVALID_CREDENTIALS"},
      {json{{"phone", owner.phone}, {"password", owner.password + "x"}}.dump(), 401, "INVALID_CREDENTIALS"},
      {json{{"phone", owner.phone}, {"password", ""}}.dump(), 401, "INVALID_CREDENTIALS"},
      {json{{"phone", "не телефон"}, {"password", owner.password}}.dump(), 401, "INVALID_CREDENTIALS"},
      {json{{"phone", owner.phone}}.dump(), 400, "VALIDATION_ERROR"},
      {json{{"phone", 79991000001}, {"password", owner.password}}.dump(), 400, "VALIDATION_ERROR"},
      {"{\"phone\":", 400, "INVALID_JSON"},
      {"[1,2]", 400, "INVALID_JSON"},
  };
  for (const Case& c : cases) {
    // Raw bodies are sent instead of post_json, so that truncated JSON and a top-level array can
    // reach the server.
    Reply reply = world.client().send("POST", "/auth/password/login", c.body, {"Content-Type: application/json"});
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.json().value("error", ""), c.error) << c.body;
    // No failed sign-in may set a cookie.
    EXPECT_TRUE(reply.all("set-cookie").empty()) << c.body;
  }
}

Reply sign_in(const Client& client, const std::string& phone, const std::string& password) {
  return client.post_json("/auth/password/login", {{"phone", phone}, {"password", password}});
}

// Limits whose waits outlast the test (a password check takes a while under the sanitizers).
api::ApiSettings slow_limit_settings() {
  // The first and the longest wait are both five minutes. A throttled attempt therefore keeps
  // answering 429 for the whole test, instead of its wait running out between two calls.
  api::ApiSettings settings = World::get().settings();
  settings.login_limits.first_delay = std::chrono::minutes(5);
  settings.login_limits.longest_delay = std::chrono::minutes(5);
  return settings;
}

// The limits live in the database: each test here has a database and server of its own, so its
// failures slow no other test down.
TEST(SignInLimits, ConcurrentGuessesCannotPassTheLimitTogether) {
  // Twelve wrong passwords for one phone from one client race each other. The test relies on
  // exactly five failures being let through before the wait starts. The counts must be exact, so
  // the limiter may not lose any of the racing attempts.
  Cluster cluster(1, slow_limit_settings());
  Client client = cluster.client(0);
  const std::string phone = cluster.add_user("CLIENT").phone;
  std::vector<long> statuses(12);
  std::vector<std::thread> guesses;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    guesses.emplace_back([&, i] { statuses[i] = sign_in(client, phone, "guess-" + std::to_string(i)).status; });
  }
  for (auto& guess : guesses) guess.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 5);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 7);
}

TEST(SignInLimits, GuessesFromElsewhereNeverLockTheOwnerOut) {
  api::ApiSettings settings = slow_limit_settings();
  settings.login_limits.free_failures_per_phone = 8;
  Cluster cluster(1, settings);
  const auto owner = cluster.add_user("SERVICE");
  Client office = cluster.client(0, "127.0.0.1");
  ASSERT_EQ(sign_in(office, owner.phone, owner.password).status, 200);

  Client attacker = cluster.client(0, "127.0.0.2");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sign_in(attacker, owner.phone, "guess").status, 401);
  // While the wait runs, even the right password is answered 429.
  Reply slowed = sign_in(attacker, owner.phone, owner.password);
  EXPECT_EQ(slowed.status, 429);
  EXPECT_EQ(slowed.json()["error"], "RATE_LIMITED");
  // Retry-After is in whole seconds and lies within the five-minute delay: above 0 and at most
  // 300.
  const int retry_after = std::atoi(slowed.header("retry-after").c_str());
  EXPECT_GT(retry_after, 0);
  EXPECT_LE(retry_after, 300);
  // The same number written another way is the same phone.
  std::string spelled = "8 " + owner.phone.substr(2, 3) + " " + owner.phone.substr(5, 3) + " " +
                        owner.phone.substr(8, 2) + " " + owner.phone.substr(10);
  // The respelt number is +7AAABBBCCDD written as 8 AAA BBB CC DD, where substr(2, 3) skips the
  // +7. It is still held by the same limit, while the known address gets in meanwhile.
  EXPECT_EQ(sign_in(attacker, spelled, owner.password).status, 429);
  EXPECT_EQ(sign_in(office, owner.phone, owner.password).status, 200);

  // Guesses spread over addresses slow the phone down where it never signed in...
  Client second = cluster.client(0, "127.0.0.3");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sign_in(second, owner.phone, "guess").status, 401);
  Client new_place = cluster.client(0, "127.0.0.4");
  EXPECT_EQ(sign_in(new_place, owner.phone, owner.password).status, 429);
  // ...but not where it did.
  EXPECT_EQ(sign_in(office, owner.phone, owner.password).status, 200);
}

TEST(SignInLimits, FailuresBehindOneAddressDoNotLockItsKnownUsersOut) {
  api::ApiSettings settings = slow_limit_settings();
  // Four free failures per address. The mechanic's sign-in below makes that pair known before the
  // failures are spent.
  settings.login_limits.free_failures_per_address = 4;
  Cluster cluster(1, settings);
  Client shared = cluster.client(0, "127.0.0.5");
  const auto mechanic = cluster.add_user("CLIENT");
  const auto owner = cluster.add_user("SERVICE");
  ASSERT_EQ(sign_in(shared, mechanic.phone, mechanic.password).status, 200);
  // Four wrong guesses go to four different phones, one each, so only the address's count reaches
  // its limit.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sign_in(shared, "+7999555000" + std::to_string(i), "guess").status, 401);
  // A fifth phone, and even the owner with the right password, are refused at this address. The
  // mechanic, known here, is still let in.
  EXPECT_EQ(sign_in(shared, "+79995550009", "guess").status, 429);
  EXPECT_EQ(sign_in(shared, owner.phone, owner.password).status, 429);
  EXPECT_EQ(sign_in(shared, mechanic.phone, mechanic.password).status, 200);
}

// Every server on one database holds one limit: failures on one count on the other, and a sign-in
// on one makes the pair known to both.
TEST(SignInLimits, ServersOnOneDatabaseShareTheirCounts) {
  api::ApiSettings settings = slow_limit_settings();
  settings.login_limits.free_failures_per_phone = 5;
  // Two servers run over one database.
  Cluster cluster(2, settings);
  const auto owner = cluster.add_user("SERVICE");
  ASSERT_EQ(sign_in(cluster.client(1, "127.0.0.6"), owner.phone, owner.password).status, 200);
  // The five failures alternate between the servers (0, 1, 0, 1, 0) and still add up to the
  // phone's five free failures.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(sign_in(cluster.client(i % 2, "127.0.0.7"), owner.phone, "guess").status, 401) << i;
  }
  for (std::size_t node : {0, 1}) {
    EXPECT_EQ(sign_in(cluster.client(node, "127.0.0.7"), owner.phone, owner.password).status, 429) << node;
    EXPECT_EQ(sign_in(cluster.client(node, "127.0.0.8"), owner.phone, owner.password).status, 429)
        << node << ": the phone's failures on both servers slow it where it is new";
  }
  EXPECT_EQ(sign_in(cluster.client(0, "127.0.0.6"), owner.phone, owner.password).status, 200)
      << "the pair that signed in on the other server stays known";
}

TEST(SignInLimits, TheWaitStaysShortAndEndsWithTheRightPassword) {
  // The limiter is driven directly, with default LoginLimits and a time value the test moves
  // itself, so no real waiting happens.
  Cluster cluster(1);
  api::LoginLimits limits;
  api::LoginLimiter limiter(cluster.db(), limits);
  auto now = api::LoginLimiter::Clock::now();
  const std::string phone = "+79991000001";
  const std::string address = "192.0.2.7";
  std::chrono::milliseconds longest{0};
  // A thousand attempts are made without a success. Whenever a wait is returned, time jumps
  // forward by exactly that wait. The longest wait seen must end at longest_delay, neither below
  // nor above it.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    auto wait = limiter.begin(phone, address, now);
    if (!wait) continue;  // let through, and counted as one more failure
    longest = std::max(longest, *wait);
    now += *wait;
  }
  EXPECT_EQ(longest, limits.longest_delay);
  // After the wait the right password gets in, and the slate is clean for that phone there.
  while (auto wait = limiter.begin(phone, address, now)) now += *wait;
  limiter.succeeded(phone, address, now);
  for (int i = 0; i < limits.free_failures_per_pair - 1; ++i) EXPECT_FALSE(limiter.begin(phone, address, now));
}

TEST(CallLimits, FreeCallsThenDoublingWaitsPerKeyForgottenAfterTheWindow) {
  Cluster cluster(1);
  // Read from the steps: the first wait is 1 s, waits stop growing at 4 s, and a key that stays
  // quiet long enough is forgotten. At 80 s, 73 s after its last call, key a has been forgotten.
  api::Backoff backoff{std::chrono::seconds(1), std::chrono::seconds(4), std::chrono::seconds(60)};
  // Two limiters with the same name on one database stand for two processes. Three calls per key
  // are free.
  api::CallLimiter limiter(cluster.db(), "test-call", 3, backoff);
  api::CallLimiter other_process(cluster.db(), "test-call", 3, backoff);
  auto start = api::CallLimiter::Clock::now();
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  // Trace for key a. At 0 s there are three free calls, then a 1 s wait. At 1 s one call passes
  // and the wait doubles to 2 s. At 3 s one passes and the next wait is 4 s. At 7 s one passes,
  // and the next wait would be 8 s but is capped at 4 s.
  struct Step {
    const char* what;
    const char* key;
    seconds at;
    std::optional<milliseconds> wait;  // nothing: the call goes through
    bool elsewhere = false;  // made through the second limiter on the same database
  } steps[] = {
      {"first free call", "a", seconds(0), std::nullopt},
      {"second free call", "a", seconds(0), std::nullopt},
      {"third free call, the last before waiting", "a", seconds(0), std::nullopt, true},
      {"the next waits the first delay", "a", seconds(0), milliseconds(1000)},
      {"on every limiter of the database", "a", seconds(0), milliseconds(1000), true},
      {"another key is not held", "b", seconds(0), std::nullopt},
      {"after the wait one call goes", "a", seconds(1), std::nullopt},
      {"and the wait doubles", "a", seconds(1), milliseconds(2000)},
      {"again", "a", seconds(3), std::nullopt},
      {"up to the longest", "a", seconds(3), milliseconds(4000)},
      {"again", "a", seconds(7), std::nullopt},
      {"never past the longest", "a", seconds(7), milliseconds(4000)},
      {"a quiet window later the count starts over", "a", seconds(80), std::nullopt},
      {"with its free calls", "a", seconds(80), std::nullopt},
  };
  for (const Step& s : steps) {
    // Steps marked elsewhere go through the second limiter, which shows that the counts live in
    // the database.
    auto wait = (s.elsewhere ? other_process : limiter).begin(s.key, start + s.at);
    EXPECT_EQ(wait, s.wait) << s.what;
  }
}

TEST(Session, WithoutAValidTokenIsNotAuthenticated) {
  World& world = World::get();
  // These requests are all treated alike: no header, an unknown but well-formed token, a malformed
  // token, a Basic scheme, and an empty session cookie.
  for (std::vector<std::string> headers : std::vector<std::vector<std::string>>{
           {},
           {"Authorization: Bearer " + core::new_session_token()},
           {"Authorization: Bearer not a token"},
           {"Authorization: Basic b3duZXI6cGFzcw=="},
           {"Cookie: kalderovin_session="}}) {
    Reply session = world.client().send("GET", "/auth/session", {}, headers);
    // The session probe itself answers 200 with authenticated false. The protected routes answer
    // 401 or NOT_AUTHENTICATED.
    EXPECT_EQ(session.status, 200);
    EXPECT_EQ(session.json()["authenticated"], false);
    EXPECT_EQ(world.client().send("GET", "/me", {}, headers).status, 401);
    EXPECT_EQ(world.client().send("GET", "/partner/native-crm", {}, headers).json()["error"], "NOT_AUTHENTICATED");
  }
}

TEST(Session, LogoutEndsOnlyThatSession) {
  World& world = World::get();
  Client client = world.client();
  // Two sign-ins of the same owner give two independent sessions.
  std::string first = world.login(world.demo().owner);
  std::string second = world.login(world.demo().owner);
  Reply out = client.send("POST", "/auth/logout", {}, {"Authorization: Bearer " + first});
  EXPECT_EQ(out.status, 200);
  // Logout clears the cookie by setting it to an empty value.
  EXPECT_NE(out.header("set-cookie").find("kalderovin_session=;"), std::string::npos);
  EXPECT_EQ(client.get("/auth/session", first).json()["authenticated"], false);
  EXPECT_EQ(client.get("/me", first).status, 401);
  EXPECT_EQ(client.get("/auth/session", second).json()["authenticated"], true);
  // Signing out without a session is harmless.
  EXPECT_EQ(client.send("POST", "/auth/logout").status, 200);
}

TEST(Session, ExpiresAfterTheIdleTimeAndStaysAliveWhileUsed) {
  World& world = World::get();
  Client client = world.client();
  std::string idle = world.login(world.demo().owner);
  std::string busy = world.login(world.demo().owner);
  std::int64_t now = core::now_ms();
  {
    auto lease = world.db().lease();
    // Sessions are found by the hash of the token. One is pushed back 61 minutes and the other 50,
    // so the idle limit must lie between the two.
    lease->prepare("UPDATE sessions SET last_seen_at = ?2 WHERE token_hash = ?1")
        .bind(1, core::sha256_hex(idle)).bind(2, now - 61 * 60 * 1000).run();
    lease->prepare("UPDATE sessions SET last_seen_at = ?2 WHERE token_hash = ?1")
        .bind(1, core::sha256_hex(busy)).bind(2, now - 50 * 60 * 1000).run();
  }
  EXPECT_EQ(client.get("/auth/session", idle).json()["authenticated"], false);
  EXPECT_EQ(client.get("/auth/session", busy).json()["authenticated"], true);
  auto lease = world.db().lease();
  auto rows = lease->prepare("SELECT token_hash, last_seen_at FROM sessions WHERE token_hash IN (?1, ?2)");
  rows.bind(1, core::sha256_hex(idle)).bind(2, core::sha256_hex(busy));
  int count = 0;
  while (rows.step()) {
    ++count;
    EXPECT_EQ(rows.text(0), core::sha256_hex(busy));  // the expired session is gone
    EXPECT_GE(rows.integer(1), now - 1000);            // the used one was touched
  }
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace crmapi::testing
