/*
 * Runs the relay against the fixture's local HTTPS test server and checks both directions of the
 * exchange. Outgoing, it covers the exact header set and order, body and multipart encoding, and
 * the request size limit. Incoming, it covers status, content type and bytes handed back
 * unchanged, the response limit, certificate checks against configured roots, and cancellation.
 * Each test sets the server's answer, calls through the relay, then reads the requests the server
 * recorded. clear_requests between calls keeps only_request on the latest one. Transport failures
 * end in a few fixed messages, most often the no-connection one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "relay_test_fixture.h"

namespace {

using kcrm::relay::ApiRequest;
using kcrm::relay::FormField;
using kcrm::testing::http_response;
using kcrm::testing::RawResponse;
using kcrm::testing::RecordedRequest;
using Strings = std::vector<std::string>;

// Largest request body the relay sends: 12582912 bytes, that is 12 × 1024 × 1024.
constexpr std::size_t kPayloadLimit = 12582912;
// Largest response body accepted: 25165824 bytes, 24 × 1024 × 1024, twice the request limit.
constexpr std::size_t kResponseLimit = 25165824;
// Accept value the relay sends with each request in these tests, compared exactly.
constexpr const char* kAccept = "application/json, application/pdf;q=0.8, */*;q=0.5";

class RelayExchange : public kcrm::testing::RelayFixture {
 protected:
  // Copies the response into a handler that returns it to every request until another answer is
  // set.
  void answer(RawResponse response) {
    server.set_handler([response](const RecordedRequest&) { return response; });
  }
  // Expects exactly one recorded request; with none it returns a default RecordedRequest, so the
  // caller's checks fail instead of reading front() of an empty vector.
  RecordedRequest only_request() {
    const auto requests = server.requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? RecordedRequest{} : requests.front();
  }
};

// The stored session token goes out as a Bearer token, and the relay's own headers must be exactly
// Origin, Accept and Authorization in that order; the query string passes through untouched.
TEST_F(RelayExchange, SendsTheDesktopHeadersInOrderAndNoOthers) {
  store.set_secret(kcrm::testing::kService, "session", "tok-1");
  answer(http_response(200, {{"Content-Type", "application/json"}}, R"({"ok":true})"));
  const auto response = call("GET", "/partner/native-crm/orders/7?x=1&y=2");
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->content_type, "application/json");
  EXPECT_EQ(decoded(*response), R"({"ok":true})");

  const auto request = only_request();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/partner/native-crm/orders/7?x=1&y=2");
  EXPECT_EQ(request.own_header_names(), (Strings{"Origin", "Accept", "Authorization"}));
  EXPECT_EQ(request.header("Origin"), kcrm::testing::kWebOrigin);
  EXPECT_EQ(request.header("Accept"), kAccept);
  EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
}

// With no content type the body goes out as application/json, and a given one is sent as it is,
// after Origin and Accept; no Authorization header appears here.
TEST_F(RelayExchange, TextBodyCarriesItsContentTypeLast) {
  const struct {
    std::optional<std::string> content_type;
    const char* sent;
  } cases[] = {{std::nullopt, "application/json"}, {"text/csv; charset=utf-8", "text/csv; charset=utf-8"}};
  answer(http_response(201, {}, ""));
  for (const auto& c : cases) {
    server.clear_requests();
    ApiRequest request{.path = "/partner/native-crm/leads", .method = "POST", .body = R"({"name":"Иван"})",
                       .content_type = c.content_type, .form = std::nullopt};
    const auto response = relay.handle(request);
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, 201);
    // A 201 with an empty body gives an empty base64 string, not a failure.
    EXPECT_EQ(response->data_base64, "");
    const auto sent = only_request();
    EXPECT_EQ(sent.own_header_names(), (Strings{"Origin", "Accept", "Content-Type"}));
    EXPECT_EQ(sent.header("Content-Type"), c.sent);
    EXPECT_EQ(sent.body, R"({"name":"Иван"})");
  }
}

// Only the exact sign-in path gets X-Client: desktop; a query string or a trailing slash leaves it
// off. The 401 still counts as a successful call, since the status is handed back rather than
// treated as an error.
TEST_F(RelayExchange, PasswordSignInPathAloneGetsTheClientHeader) {
  answer(http_response(401, {}, R"({"error":"INVALID_CREDENTIALS"})"));
  for (const char* path : {"/auth/password/login", "/auth/password/login?x=1", "/auth/password/login/"}) {
    server.clear_requests();
    ApiRequest request{.path = path, .method = "POST", .body = "{}", .content_type = std::nullopt, .form = std::nullopt};
    ASSERT_TRUE(relay.handle(request).ok());
    const bool exact = std::string_view(path) == "/auth/password/login";
    EXPECT_EQ(only_request().header("X-Client"), exact ? std::optional<std::string>("desktop") : std::nullopt) << path;
  }
}

TEST_F(RelayExchange, TextBodyLimitIsTwelveMebibytes) {
  answer(http_response(200, {}, "ok"));
  ApiRequest request{.path = "/upload", .method = "PUT", .body = std::string(kPayloadLimit, 'x'),
                     .content_type = "text/plain", .form = std::nullopt};
  // A body of exactly 12582912 bytes is still within the limit and arrives whole.
  ASSERT_TRUE(relay.handle(request).ok());
  EXPECT_EQ(only_request().body.size(), kPayloadLimit);

  server.clear_requests();
  // One byte over is refused before anything is sent, so the server records no request.
  request.body->push_back('x');
  const auto refused = relay.handle(request);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Тело запроса слишком большое");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(RelayExchange, FormIsSentAsMultipartAndBodyIsIgnored) {
  answer(http_response(200, {}, ""));
  FormField text{.name = "comment", .value = "Замена масла", .file_base64 = {}, .file_name = {}, .mime = {}};
  // The file part has no file name, so the body below carries the default upload.bin; its base64
  // decodes to six raw bytes including a NUL, which must be sent unchanged.
  FormField file{.name = "photo", .value = {}, .file_base64 = kcrm::encode_base64(std::string("\x89PNG\0\x01", 6)),
                 .file_name = {}, .mime = "image/png"};
  // Empty file data with a file name and no mime gives a part with a filename, no Content-Type
  // line and empty content, hence the blank line right after its headers.
  FormField named{.name = "doc", .value = {}, .file_base64 = "", .file_name = "акт.pdf", .mime = {}};
  ApiRequest request{.path = "/partner/native-crm/orders/1/photos", .method = "POST", .body = "ignored",
                     .content_type = "text/plain", .form = std::vector<FormField>{text, file, named}};
  ASSERT_TRUE(relay.handle(request).ok());
  const auto sent = only_request();
  EXPECT_EQ(sent.own_header_names(), (Strings{"Origin", "Accept", "Content-Type"}));
  ASSERT_TRUE(sent.header("Content-Type")->starts_with("multipart/form-data; boundary="));
  const std::string& body = sent.body;
  // The form wins: the request's body and its text/plain content type are both dropped.
  EXPECT_EQ(body.find("ignored"), std::string::npos);
  EXPECT_NE(body.find("name=\"comment\"\r\n\r\nЗамена масла\r\n"), std::string::npos);
  EXPECT_NE(body.find("name=\"photo\"; filename=\"upload.bin\"\r\nContent-Type: image/png\r\n\r\n" +
                      std::string("\x89PNG\0\x01", 6)),
            std::string::npos);
  EXPECT_NE(body.find("name=\"doc\"; filename=\"акт.pdf\"\r\n\r\n\r\n"), std::string::npos) << body;

  server.clear_requests();
  // An empty form still goes out as multipart, and its body is only the closing delimiter built
  // from the boundary in the header.
  request.form = std::vector<FormField>{};
  ASSERT_TRUE(relay.handle(request).ok());
  const auto empty = only_request();
  const std::string boundary = empty.header("Content-Type")->substr(std::string("multipart/form-data; boundary=").size());
  EXPECT_EQ(empty.body, "--" + boundary + "--\r\n");
}

// Answers come back as they are. A missing Content-Type, or one holding non-ASCII bytes, becomes
// application/octet-stream. Unusual statuses such as 299 are kept, and binary bodies with NUL
// bytes survive. The false flag sends a body with no declared length.
TEST_F(RelayExchange, ReturnsAnswersAsTheyAre) {
  const struct {
    RawResponse response;
    int status;
    const char* content_type;
    std::string body;
  } cases[] = {
      {http_response(302, {{"Location", "/elsewhere"}}, "moved"), 302, "application/octet-stream", "moved"},
      {http_response(404, {{"Content-Type", "application/json; charset=utf-8"}}, R"({"error":"NOT_FOUND"})"), 404,
       "application/json; charset=utf-8", R"({"error":"NOT_FOUND"})"},
      {http_response(500, {{"Content-Type", "text/plain; name=\"\xd1\x84\""}}, "x"), 500, "application/octet-stream",
       "x"},
      {http_response(200, {}, "", false), 200, "application/octet-stream", ""},
      {http_response(299, {{"Content-Type", "application/pdf"}}, std::string("%PDF\0\xff", 6), false), 299,
       "application/pdf", std::string("%PDF\0\xff", 6)},
  };
  for (const auto& c : cases) {
    server.clear_requests();
    answer(c.response);
    const auto response = call("GET", "/x");
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->content_type, c.content_type);
    EXPECT_EQ(decoded(*response), c.body);
    EXPECT_EQ(server.requests().size(), 1u);  // a redirect is never followed
  }
}

TEST_F(RelayExchange, HeadYieldsAnEmptyBody) {
  // A HEAD answer carries no body even when Content-Length claims 99999999 bytes, so the relay
  // must neither wait for one nor apply the size limit to it.
  answer(RawResponse{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 99999999\r\n\r\n"});
  const auto response = call("HEAD", "/x");
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->data_base64, "");
  EXPECT_EQ(only_request().method, "HEAD");
}

TEST_F(RelayExchange, ResponseLimitIsTwentyFourMebibytesDeclaredOrActual) {
  const std::string exact(kResponseLimit, 'r');
  answer(http_response(200, {}, exact));
  const auto response = call("GET", "/big");
  ASSERT_TRUE(response.ok()) << response.error();
  // 25165824 divides by 3, so its base64 has no padding: 25165824 / 3 × 4 = 33554432 characters.
  EXPECT_EQ(response->data_base64.size(), kResponseLimit / 3 * 4);

  // One byte over the limit is refused both when Content-Length announces it and when only the
  // bytes read exceed it.
  for (const bool declared : {true, false}) {
    answer(http_response(200, {}, exact + "r", declared));
    const auto refused = call("GET", "/big");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Слишком большой ответ API") << declared;
  }
}

TEST_F(RelayExchange, BrokenBodyAndNoConnectionHaveTheirMessages) {
  // The header declares 100 bytes but only five follow, so reading the body fails with its own
  // message.
  answer(RawResponse{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", true});
  auto result = call("GET", "/x");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Не удалось прочитать ответ API");

  // A reply that is not HTTP at all is reported the same way as no connection.
  answer(RawResponse{"garbage\r\n\r\n", true});
  result = call("GET", "/x");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Нет связи с CRM API");

  // The relay targets port 1 on the loopback address with an empty extra CA; the test expects
  // connecting there to fail with the no-connection message.
  const kcrm::relay::Relay closed(kcrm::relay::RelaySettings{"https://127.0.0.1:1", "https://web.test", ""}, vault);
  ApiRequest request{.path = "/", .method = "GET", .body = {}, .content_type = {}, .form = {}};
  result = closed.handle(request);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Нет связи с CRM API");
}

TEST_F(RelayExchange, CertificatesAreVerifiedAgainstTheConfiguredRoots) {
  answer(http_response(200, {}, "secret"));
  const std::string& right_ca = kcrm::testing::test_pki().ca_pem;
  const std::string public_roots = kcrm::net::default_public_roots_file();
  struct Case {
    const char* name;
    std::string extra_ca_pem;
    std::string public_roots_file;
  };
  // No case holds a usable root for the server's certificate. Public roots alone lack the test CA,
  // and another CA does not match. A roots file that cannot be read makes the call fail even
  // though the right extra CA is given. CA text with no certificate trusts nothing.
  const Case refused[] = {
      {"public roots only, as in a release build", "", public_roots},
      {"another extra CA", kcrm::testing::make_test_pki().ca_pem, public_roots},
      {"public roots that fail to load", right_ca, "/nonexistent/ca-certificates.crt"},
      {"an extra CA that holds no certificate", "not a certificate", public_roots},
  };
  ApiRequest request{.path = "/", .method = "GET", .body = {}, .content_type = {}, .form = {}};
  for (const Case& c : refused) {
    const kcrm::relay::Relay relay_with(
        kcrm::relay::RelaySettings{server.origin(), "https://web.test", c.extra_ca_pem, c.public_roots_file}, vault);
    for (int call = 0; call < 2; ++call) {  // the first call loads the roots, the second reuses them
      const auto result = relay_with.handle(request);
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error(), "Нет связи с CRM API") << c.name;
    }
  }
  // Every refused handshake ended before an HTTP request was read, so the server recorded none.
  EXPECT_TRUE(server.requests().empty());

  const kcrm::relay::Relay trusting(
      kcrm::relay::RelaySettings{server.origin(), "https://web.test", right_ca, public_roots}, vault);
  // With the right extra CA next to the public roots, repeated calls keep succeeding after the
  // first has loaded the roots.
  for (int call = 0; call < 3; ++call) {
    const auto result = trusting.handle(request);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(decoded(*result), "secret");
  }
}

TEST_F(RelayExchange, CancelledCallsEndWithoutWaitingForTheServer) {
  struct Release {  // lets the held answer go whatever the outcome, so the server can stop
    std::promise<void> promise;
    ~Release() { promise.set_value(); }
  } release;
  // Shared so the handler can keep its own copy and wait on it while the relay call is held open.
  std::shared_future<void> released = release.promise.get_future().share();
  server.set_handler([released](const RecordedRequest&) {
    released.wait();  // holds the answer until the test ends
    return http_response(200, {}, "late");
  });
  kcrm::net::Cancellation cancellation;
  const kcrm::relay::Relay cancellable(
      kcrm::relay::RelaySettings{server.origin(), kcrm::testing::kWebOrigin, kcrm::testing::test_pki().ca_pem}, vault,
      &cancellation);
  ApiRequest held{.path = "/held", .method = "GET", .body = {}, .content_type = {}, .form = {}};
  auto call = std::async(std::launch::async, [&] { return cancellable.handle(held); });
  // Polls every 10 ms, at most 1000 times (about 10 seconds), until the held request has reached
  // the server, so the cancel lands mid-exchange rather than before sending.
  for (int i = 0; i < 1000 && server.hits("/held") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server.hits("/held"), 1);

  // Cancelling ends the call in progress, and it reports the no-connection message.
  cancellation.cancel();
  // Far inside the 40-second exchange limit that would otherwise end it.
  ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto result = call.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Нет связи с CRM API");

  // The cancellation stays in force: a later call through the same relay fails without reaching
  // the server.
  ApiRequest later{.path = "/later", .method = "GET", .body = {}, .content_type = {}, .form = {}};
  EXPECT_FALSE(cancellable.handle(later).ok());
  EXPECT_EQ(server.hits("/later"), 0);
}

// A content type holding CRLF and a second header line cannot be sent; the relay reports it as no
// connection, and the server sees nothing.
TEST_F(RelayExchange, ContentTypeThatCannotBeSentFailsAsNoConnection) {
  answer(http_response(200, {}, ""));
  ApiRequest request{.path = "/x", .method = "POST", .body = "{}", .content_type = "text/plain\r\nX-Evil: 1",
                     .form = std::nullopt};
  const auto result = relay.handle(request);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Нет связи с CRM API");
  EXPECT_TRUE(server.requests().empty());
}

// A stored token with a space, an empty one, or one holding CRLF is left out of the request rather
// than failing the call; the request still goes out.
TEST_F(RelayExchange, StoredTokenBreakingTheRuleIsNotSent) {
  answer(http_response(200, {}, ""));
  for (const char* token : {"tok en", "", "tok\r\nX-Evil: 1"}) {
    server.clear_requests();
    store.set_secret(kcrm::testing::kService, "session", token);
    ASSERT_TRUE(call("GET", "/me").ok());
    EXPECT_EQ(only_request().header("Authorization"), std::nullopt);
  }
  store.set_secret(kcrm::testing::kService, "session", "good");
  // When reading the store fails, the call still succeeds, just without Authorization.
  store.fail_on(kcrm::platform::StoreOperation::Read);
  server.clear_requests();
  ASSERT_TRUE(call("GET", "/me").ok());
  EXPECT_EQ(only_request().header("Authorization"), std::nullopt);
}

}  // namespace
