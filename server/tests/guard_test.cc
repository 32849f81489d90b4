// What the server refuses before any business rule runs: unbounded JSON, bodies without a JSON type,
// writes from foreign pages, large bodies before sign-in, too many connections; and field reading
// that never wraps a number or miscounts text.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "core/canonical_json.h"
#include "core/crypto.h"
#include "core/time.h"
#include "http/json_body.h"
#include "tests/test_server.h"

namespace crmapi::testing {
namespace {

using nlohmann::json;

const std::string kLeads = "/partner/native-crm/leads";

std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A lead body whose "extra" member nests `depth` arrays below the top object.
std::string lead_with_extra(const std::string& name, int depth, const std::string& token = {}) {
  std::string body = R"({"name":")" + name + R"(","subject":"Диагностика")";
  if (!token.empty()) body += R"(,"token":")" + token + "\"";
  return body + R"(,"extra":)" + nested_arrays(depth) + "}";
}

long count_leads_named(const std::string& name) {
  auto lease = World::get().db().lease();
  auto query = lease->prepare("SELECT COUNT(*) FROM leads WHERE name = ?1");
  query.bind(1, name);
  query.step();
  long count = static_cast<long>(query.integer(0));
  query.run();
  return count;
}

TEST(JsonBodies, NestingIsBoundedWhileParsingOnEveryRoute) {
  World& world = World::get();
  std::string session = world.login(world.demo().owner);
  std::vector<std::string> headers = {"Content-Type: application/json", "Authorization: Bearer " + session};

  // The top object and 31 arrays make the deepest body accepted; it is hashed for its token as well.
  Reply deepest = world.client().send("POST", kLeads, lead_with_extra("Глубина", http::kMaxJsonDepth - 1, "deep-ok-1"),
                                      headers);
  EXPECT_EQ(deepest.status, 201) << deepest.body;
  Reply again = world.client().send("POST", kLeads, lead_with_extra("Глубина", http::kMaxJsonDepth - 1, "deep-ok-1"),
                                    headers);
  EXPECT_EQ(again.json()["repeated"], true);

  struct Case {
    const char* what;
    std::string path;
    std::string body;
    std::vector<std::string> headers;
  } refused[] = {
      {"one level more", kLeads, lead_with_extra("Глубже", http::kMaxJsonDepth, "deep-no-1"), headers},
      // 20 KB that used to overflow the stack where a tokened write copied and hashed its data.
      {"10,000 levels with a token", kLeads, lead_with_extra("Бездна", 10'000, "deep-no-2"), headers},
      {"10,000 levels of objects", kLeads,
       [] {
         std::string body;
         for (int i = 0; i < 10'000; ++i) body += R"({"a":)";
         return body + "1" + std::string(10'000, '}');
       }(),
       headers},
      {"before sign-in", "/auth/password/login", nested_arrays(10'000), {"Content-Type: application/json"}},
  };
  for (const Case& c : refused) {
    Reply reply = world.client().send("POST", c.path, c.body, c.headers);
    EXPECT_EQ(reply.status, 400) << c.what;
    EXPECT_EQ(reply.json().value("error", ""), "INVALID_JSON") << c.what;
  }
  EXPECT_EQ(count_leads_named("Глубже") + count_leads_named("Бездна"), 0);
  EXPECT_EQ(world.client().get("/auth/session", session).json()["authenticated"], true);
}

TEST(JsonBodies, TokenDataIsHashedFromTheSameTextAtAnyDepth) {
  json sample = json::parse(R"({"b":[1,2.5,null,true,{"z":"Ж\"\n","a":[]}],"a":{},"c":-7})");
  EXPECT_EQ(core::canonical_text(sample), sample.dump());
  EXPECT_EQ(core::canonical_text(json("текст")), json("текст").dump());

  // Built in code, so deeper than any parsed body; a recursive dump would overflow the stack here.
  json deep = json::array();
  json* innermost = &deep;
  for (int i = 0; i < 200'000; ++i) {
    innermost->push_back(json::array());
    innermost = &innermost->back();
  }
  EXPECT_EQ(core::canonical_text(deep), nested_arrays(200'001));
}

TEST(JsonBodies, NeedAJsonContentType) {
  World& world = World::get();
  std::string session = world.login(world.demo().owner);
  struct Case {
    std::string content_type;
    long status;
  } cases[] = {
      {"Content-Type: application/json", 201},
      {"Content-Type: application/json; charset=utf-8", 201},
      {"Content-Type: Application/JSON", 201},
      {"Content-Type: application/merge-patch+json", 201},
      {"Content-Type: text/plain", 415},
      {"Content-Type: application/x-www-form-urlencoded", 415},
      {"Content-Type: multipart/form-data; boundary=x", 415},
      {"Content-Type: application/jsonp", 415},
      {"Content-Type:", 415},  // curl then sends none at all
  };
  for (const Case& c : cases) {
    std::string name = "Тип " + std::to_string(&c - cases);
    Reply reply = world.client().send("POST", kLeads, json{{"name", name}, {"subject", "Диагностика"}}.dump(),
                                      {c.content_type, "Authorization: Bearer " + session});
    EXPECT_EQ(reply.status, c.status) << c.content_type << " " << reply.body;
    if (c.status == 415) {
      EXPECT_EQ(reply.json()["error"], "UNSUPPORTED_MEDIA_TYPE");
      EXPECT_EQ(count_leads_named(name), 0);
    }
  }
}

TEST(Origins, WritesFromForeignPagesAreRefused) {
  World& world = World::get();
  std::string session = world.login(world.demo().owner);
  struct Case {
    std::vector<std::string> origin_headers;
    bool allowed;
  } cases[] = {
      {{}, true},
      {{"Origin: https://crm.test"}, true},
      {{"Origin: HTTPS://CRM.TEST"}, true},
      {{"Origin: kalderovin://localhost"}, true},
      {{"Origin: https://evil.test"}, false},
      {{"Origin: null"}, false},
      {{"Origin: https://crm.test.evil.test"}, false},
      {{"Origin: https://crm.test:444"}, false},
      {{"Origin: http://crm.test"}, false},
      {{"Origin: https://crm.test", "Origin: https://evil.test"}, false},
  };
  for (const Case& c : cases) {
    std::string name = "Источник " + std::to_string(&c - cases);
    std::vector<std::string> headers = {"Content-Type: application/json", "Authorization: Bearer " + session};
    headers.insert(headers.end(), c.origin_headers.begin(), c.origin_headers.end());
    std::string where = c.origin_headers.empty() ? "no Origin" : c.origin_headers.back();
    Reply write = world.client().send("POST", kLeads, json{{"name", name}, {"subject", "Диагностика"}}.dump(), headers);
    EXPECT_EQ(write.status, c.allowed ? 201 : 403) << where;
    EXPECT_EQ(count_leads_named(name), c.allowed ? 1 : 0) << where;
    if (!c.allowed) {
      EXPECT_EQ(write.json()["error"], "FOREIGN_ORIGIN") << where;
    }
    // A sign-in is a write too; reads change nothing and pass.
    std::vector<std::string> login_headers = {"Content-Type: application/json"};
    login_headers.insert(login_headers.end(), c.origin_headers.begin(), c.origin_headers.end());
    std::string phone = "+7999000113" + std::to_string(&c - cases);
    Reply login = world.client().send("POST", "/auth/password/login", json{{"phone", phone}, {"password", "x"}}.dump(),
                                      login_headers);
    EXPECT_EQ(login.status, c.allowed ? 401 : 403) << where;
    EXPECT_EQ(world.client().send("GET", "/auth/session", {}, c.origin_headers).status, 200) << where;
  }
}

TEST(FieldReader, NumbersOutsideTheirRangeAreRefusedNeverWrapped) {
  struct Case {
    json value;
    std::optional<std::int64_t> read;
  } cases[] = {
      {7, 7},
      {-3, -3},
      {7.0, 7},
      {4294967297LL, std::nullopt},
      {18446744073709551615ULL, std::nullopt},
      {9223372036854775807LL, std::nullopt},
      {1e300, std::nullopt},
      {-1e300, std::nullopt},
      {7.5, std::nullopt},
      {"7", std::nullopt},
      {true, std::nullopt},
  };
  for (const Case& c : cases) {
    json object = {{"n", c.value}};
    http::FieldReader reader(object);
    EXPECT_EQ(reader.integer("n", http::Presence::Required, -10, 1000), c.read) << c.value.dump();
    EXPECT_EQ(reader.ok(), c.read.has_value()) << c.value.dump();
  }
  json list = {{"days", {1, 7, 4294967297LL}}};
  http::FieldReader lists(list);
  EXPECT_FALSE(lists.integers("days", http::Presence::Required, 1, 7, 7));
  EXPECT_EQ(lists.error()->status, 400);
}

TEST(FieldReader, FormFieldsAreReadAndCountedLikeJson) {
  std::string two_hundred;
  for (int i = 0; i < 200; ++i) two_hundred += "ё";
  struct Case {
    std::string data;
    bool file;
    std::optional<std::string> text;
  } cases[] = {
      {"  Бампер  ", false, "Бампер"},
      {two_hundred, false, two_hundred},
      {two_hundred + "ё", false, std::nullopt},
      {std::string(4096, '\x80'), false, std::nullopt},    // continuation bytes alone
      {"\xC0\xAF", false, std::nullopt},                   // overlong "/"
      {"\xED\xA0\x80", false, std::nullopt},               // a surrogate
      {"\xF4\x90\x80\x80", false, std::nullopt},           // beyond U+10FFFF
      {"\xD0", false, std::nullopt},                       // cut short
      {"подпись", true, std::nullopt},                     // a file part is not text
  };
  for (const Case& c : cases) {
    std::vector<http::FormPart> parts = {{"caption", c.file ? std::optional<std::string>("a.txt") : std::nullopt, "", c.data}};
    http::FieldReader reader(parts);
    EXPECT_EQ(reader.text("caption", http::Presence::Optional, 200), c.text) << c.data.substr(0, 16);
  }
  struct Number {
    std::string data;
    std::optional<std::int64_t> read;
  } numbers[] = {{"1500", 1500}, {"-1", std::nullopt}, {"15 00", std::nullopt}, {"1500.0", std::nullopt},
                 {"+1500", std::nullopt}, {"99999999999999999999", std::nullopt}, {"", std::nullopt}};
  for (const Number& n : numbers) {
    std::vector<http::FormPart> parts = {{"priceRub", std::nullopt, "", n.data}};
    http::FieldReader reader(parts);
    EXPECT_EQ(reader.integer("priceRub", http::Presence::Required, 0, 1'000'000), n.read) << n.data;
  }
}

TEST(BodyLimits, OnlySmallBodiesBeforeSignIn) {
  World& world = World::get();
  std::string session = world.login(world.demo().owner);
  std::string big = json{{"name", std::string(100 * 1024, 'a')}, {"subject", "x"}}.dump();
  std::string sign_in = json{{"phone", "+79990001122"}, {"password", std::string(100 * 1024, 'a')}}.dump();
  struct Case {
    const char* what;
    std::string path;
    std::string body;
    std::string authorization;
    long status;
  } cases[] = {
      {"sign-in", "/auth/password/login", sign_in, "", 413},
      {"write without a session", kLeads, big, "", 413},
      {"write with a made-up token", kLeads, big, "Authorization: Bearer " + core::new_session_token(), 413},
      {"write signed in", kLeads, big, "Authorization: Bearer " + session, 400},
  };
  for (const Case& c : cases) {
    std::vector<std::string> headers = {"Content-Type: application/json"};
    if (!c.authorization.empty()) headers.push_back(c.authorization);
    Reply reply = world.client().send("POST", c.path, c.body, headers);
    EXPECT_EQ(reply.status, c.status) << c.what << " " << reply.body;
  }
}

// A plain TCP connection from a loopback address; closed when it goes.
class RawConnection {
 public:
  RawConnection(std::uint16_t port, const char* from) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
      throw std::runtime_error("cannot connect");
    }
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Whether the server closed it (waits up to twenty seconds: a loaded test machine is slow to accept).
  bool closed_by_server() const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return false;
    char byte;
    return ::recv(fd_, &byte, 1, 0) == 0;
  }

 private:
  int fd_;
};

TEST(Connections, AreCappedPerAddressAndInTotal) {
  World& world = World::get();
  ServerInstance server(world.db(), world.settings(), world.cert(), world.key(), [](http::ServerOptions& options) {
    options.max_connections_per_address = 2;
    options.max_connections = 3;
  });
  std::vector<std::unique_ptr<RawConnection>> held;
  held.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.1"));
  held.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.1"));
  EXPECT_TRUE(RawConnection(server.port(), "127.0.0.1").closed_by_server());
  // Another address still gets in, up to the total.
  held.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.2"));
  EXPECT_TRUE(RawConnection(server.port(), "127.0.0.3").closed_by_server());
  // A closed connection gives its place back.
  held.erase(held.begin());
  held.pop_back();
  // The server learns of the closes asynchronously; give it time on a loaded machine. Until then it
  // closes a new connection during the handshake, which the client reports as a thrown failure.
  auto admitted = [&] {
    try {
      return Client(server.port(), world.cert()).get("/auth/session").status == 200;
    } catch (const std::exception&) {
      return false;
    }
  };
  // Each probe holds a place itself until the server learns of its close, so the probe that got in
  // is the answer; a second request right after it could meet the probe's place still taken.
  bool admitted_again = false;
  for (int i = 0; i < 500 && !admitted_again; ++i) {
    admitted_again = admitted();
    if (!admitted_again) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(admitted_again);
}

// A connection that never finishes its handshake outlasts the stop's grace period: the stop cuts it
// and returns, and the cut session leaves the server cleanly (the sanitizers watch its destruction).
TEST(Connections, AStopCutsAConnectionThatNeverFinishesItsHandshake) {
  World& world = World::get();
  auto server = std::make_unique<ServerInstance>(world.db(), world.settings(), world.cert(), world.key());
  RawConnection silent(server->port(), "127.0.0.1");
  ASSERT_EQ(Client(server->port(), world.cert()).get("/auth/session").status, 200);  // the silent one is accepted
  server.reset();
  EXPECT_TRUE(silent.closed_by_server());
}

// Lowers the descriptor limit so that exactly one more descriptor can be opened; restores it when it goes.
class OneDescriptorLeft {
 public:
  OneDescriptorLeft() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    int lowest_free = 0;
    while (::fcntl(lowest_free, F_GETFD) != -1) ++lowest_free;
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowest_free) + 1;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~OneDescriptorLeft() { restore(); }
  void restore() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

TEST(Connections, AcceptWaitsWhileDescriptorsRunOut) {
  World& world = World::get();
  ServerInstance server(world.db(), world.settings(), world.cert(), world.key());
  {
    OneDescriptorLeft scarce;
    // The client's socket takes the last descriptor: the server has none left to accept it with.
    RawConnection waiting(server.port(), "127.0.0.1");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::uint64_t failures = server.server().accept_failures();
    EXPECT_GE(failures, 1u);
    // Retrying at once would fail many thousands of times in that half second.
    EXPECT_LT(failures, 100u);
    scarce.restore();
  }
  bool served = false;
  for (int i = 0; i < 100 && !served; ++i) {
    served = Client(server.port(), world.cert()).get("/auth/session").status == 200;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(served);
}

TEST(Session, StaysAliveWhileInUse) {
  World& world = World::get();
  api::ApiSettings settings = world.settings();
  settings.session_idle = std::chrono::minutes(1);
  ServerInstance server(world.db(), settings, world.cert(), world.key());
  Client client(server.port(), world.cert());
  std::string token = World::login(client, world.demo().owner);
  auto seen_ago = [&](std::int64_t ms) {
    auto lease = world.db().lease();
    lease->prepare("UPDATE sessions SET last_seen_at = ?2 WHERE token_hash = ?1")
        .bind(1, core::sha256_hex(token))
        .bind(2, core::now_ms() - ms)
        .run();
  };
  // Used 50 s ago with one minute of idle time: the request counts as use, so 50 s later it is still alive.
  seen_ago(50'000);
  ASSERT_EQ(client.get("/auth/session", token).json()["authenticated"], true);
  std::int64_t last_seen = std::stoll(scalar_text(
      world.db(), "SELECT CAST(last_seen_at AS TEXT) FROM sessions WHERE token_hash = ?1", core::sha256_hex(token)));
  EXPECT_GT(last_seen, core::now_ms() - 10'000);
  seen_ago(70'000);
  EXPECT_EQ(client.get("/auth/session", token).json()["authenticated"], false);
}

}  // namespace
}  // namespace crmapi::testing
