/*
 * Checks how the relay handles a sign-in POST: it takes a session token from the server's answer,
 * writes it to the vault, reads it back, confirms it with a GET of /auth/session, and only then
 * returns the sign-in answer to the caller. Each test installs one server handler through serve(),
 * which sends the session check to its own answer and every other request to the sign-in answer.
 * It then calls sign_in() and inspects the result, the fake store and the requests the server
 * recorded. Failure cases check both the error text and what was left in the store.
 */
#include <gtest/gtest.h>

#include "relay_test_fixture.h"

namespace {

using kcrm::platform::StoreOperation;
using kcrm::relay::ApiRequest;
using kcrm::testing::http_response;
using kcrm::testing::RawResponse;
using kcrm::testing::RecordedRequest;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kLogin = "/auth/password/login";
constexpr const char* kSms = "/auth/sms/verify";
// Sign-in answer body; tests compare the decoded relay response with it to show that the body
// comes back unchanged.
const std::string kSignInBody = R"({"user":{"role":"SERVICE"}})";

class SignInCapture : public kcrm::testing::RelayFixture {
 protected:
  // The sign-in answer and the session check answer.
  void serve(RawResponse sign_in, RawResponse check = http_response(200, {}, R"({"authenticated":true})")) {
    server.set_handler([sign_in, check](const RecordedRequest& request) {
      // Both answers are captured by value, so the handler stays valid after serve() returns, and
      // a later serve() simply replaces it.
      return request.target == "/auth/session" ? check : sign_in;
    });
  }

  kcrm::Result<kcrm::relay::ApiResponse> sign_in(const std::string& path = kLogin) {
    // With no content type and no form, the body is sent as this raw JSON string; the phone and
    // password values do not affect any outcome.
    ApiRequest request{.path = path, .method = "POST", .body = R"({"phone":"+79990000000","password":"x"})",
                       .content_type = std::nullopt, .form = std::nullopt};
    return relay.handle(request);
  }
};

TEST_F(SignInCapture, CookieWithAttributesIsStoredCheckedAndTheAnswerReturned) {
  serve(http_response(200, {{"Set-Cookie", "kalderovin_session=tok.A-1; Path=/; HttpOnly; Secure; SameSite=Lax"},
                            {"Content-Type", "application/json"}},
                      kSignInBody));
  const auto response = sign_in();
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(decoded(*response), kSignInBody);
  // Only the cookie value is kept: the text after the name and before the first semicolon, so
  // Path, HttpOnly, Secure and SameSite are dropped.
  EXPECT_EQ(stored(), "tok.A-1");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const RecordedRequest& check = requests[1];
  EXPECT_EQ(check.method, "GET");
  EXPECT_EQ(check.target, "/auth/session");
  EXPECT_EQ(check.header("Authorization"), "Bearer tok.A-1");
  EXPECT_EQ(check.header("Origin"), kcrm::testing::kWebOrigin);
  EXPECT_EQ(check.header("Accept"), "*/*");
  // Besides Authorization, Origin and Accept, the check carries no other header of the relay's
  // own, so it sends no cookie.
  EXPECT_EQ(check.own_header_names().size(), 3u);
}

TEST_F(SignInCapture, TokenSourcesByPath) {
  const struct {
    const char* path;
    Headers headers;
    std::optional<std::string> token;  // nullopt: the call fails with kNoSession
  } cases[] = {
      {kLogin, {{"Set-Cookie", "kalderovin_session=; Max-Age=0"}, {"Set-Cookie", "kalderovin_session=second"}},
       "second"},
      {kLogin, {{"x-desktop-session", "from-header"}}, "from-header"},
      {kLogin, {{"Set-Cookie", "kalderovin_session=cookie"}, {"X-Desktop-Session", "header"}}, "cookie"},
      {kLogin, {{"X-Desktop-Session", "bad token"}}, std::nullopt},
      {kLogin, {}, std::nullopt},
      {kSms, {{"X-Desktop-Session", "from-header"}}, std::nullopt},
      {kSms, {{"Set-Cookie", "kalderovin_session=sms1"}}, "sms1"},
      {"/auth/sms/verify?code=1234", {{"Set-Cookie", "kalderovin_session=sms2"}}, "sms2"},
      {"/auth/sms/verify-code", {{"Set-Cookie", "kalderovin_session=sms3"}}, "sms3"},
  };
  // Of several Set-Cookie lines, the cleared one (empty value, Max-Age=0) is passed over for the
  // later value. The login path also takes an X-Desktop-Session header in any letter case, but a
  // cookie wins over it and a value with a space is refused. The SMS paths, including one with a
  // query and a longer name, take the cookie only.
  for (const auto& c : cases) {
    // Reset before each case, so a failing case can be seen to leave the old value and a passing
    // one must overwrite it.
    store.set_secret(kcrm::testing::kService, "session", "before");
    serve(http_response(200, c.headers, kSignInBody));
    const auto response = sign_in(c.path);
    if (c.token) {
      ASSERT_TRUE(response.ok()) << c.path << ": " << response.error();
      EXPECT_EQ(stored(), *c.token) << c.path;
    } else {
      ASSERT_FALSE(response.ok()) << c.path;
      // Every refused case gives this same message, and the value stored beforehand stays.
      EXPECT_EQ(response.error(), "Вход подтверждён, но сервер не выдал сеанс для Windows");
      EXPECT_EQ(stored(), "before");
    }
  }
}

TEST_F(SignInCapture, RefusedSignInIsReturnedWithoutTouchingTheVault) {
  store.set_secret(kcrm::testing::kService, "session", "old");
  // The refusal carries a session cookie, which must still not be stored.
  serve(http_response(401, {{"Set-Cookie", "kalderovin_session=new"}}, R"({"error":"INVALID_CREDENTIALS"})"));
  const auto response = sign_in();
  // A non-2xx sign-in is not an error of the relay: the server's status and body are passed
  // through.
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(response->status, 401);
  EXPECT_EQ(decoded(*response), R"({"error":"INVALID_CREDENTIALS"})");
  EXPECT_EQ(stored(), "old");
  EXPECT_EQ(store.write_count(), 0);
  // Only the sign-in request reached the server; no session check follows a refusal.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(SignInCapture, SessionCheckOutcomes) {
  const struct {
    RawResponse check;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {http_response(200, {}, R"({"authenticated":true,"user":{}})"), nullptr},
      {http_response(201, {}, "  {\"authenticated\": true}\n"), nullptr},
      {http_response(200, {}, R"({"authenticated":"true"})"), "Сервер не принимает нативный сеанс (HTTP 200)"},
      {http_response(200, {}, R"({"authenticated":false})"), "Сервер не принимает нативный сеанс (HTTP 200)"},
      {http_response(200, {}, R"([{"authenticated":true}])"), "Сервер не принимает нативный сеанс (HTTP 200)"},
      {http_response(401, {}, R"({"authenticated":true})"), "Сервер не принимает нативный сеанс (HTTP 401)"},
      {http_response(401, {}, "Unauthorized"), "Сервер не вернул ответ проверки сеанса"},
      {http_response(200, {}, ""), "Сервер не вернул ответ проверки сеанса"},
      {RawResponse{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{", true}, "Не удалось прочитать проверку сеанса"},
      {RawResponse{"nonsense\r\n\r\n", true}, "Не удалось проверить сеанс с сервером"},
  };
  // Acceptance needs a 2xx status and a JSON object whose authenticated member is the boolean
  // true; extra members and surrounding whitespace do not matter. A parsed answer that fails this
  // reports its HTTP status. An unparsable or empty body, a body shorter than its Content-Length
  // and an unreadable status line each have their own message.
  for (const auto& c : cases) {
    serve(http_response(200, {{"Set-Cookie", "kalderovin_session=fresh"}}, kSignInBody), c.check);
    const auto response = sign_in();
    if (c.error) {
      ASSERT_FALSE(response.ok());
      EXPECT_EQ(response.error(), c.error);
    } else {
      EXPECT_TRUE(response.ok()) << response.error();
    }
    EXPECT_EQ(stored(), "fresh");  // a failed check leaves the token that was stored
    // Changing the stored value makes the next case's sign-in write the token again.
    store.set_secret(kcrm::testing::kService, "session", "other");
  }
}

TEST_F(SignInCapture, VaultFailuresHaveTheirMessages) {
  // Opening the entry, writing the token and reading it back each fail with their own message.
  const std::pair<StoreOperation, const char*> cases[] = {
      {StoreOperation::Open, "Недоступно защищённое хранилище Windows"},
      {StoreOperation::Write, "Не удалось сохранить сеанс в Windows"},
      {StoreOperation::Read, "Не удалось прочитать сохранённый сеанс Windows"},
  };
  serve(http_response(200, {{"Set-Cookie", "kalderovin_session=fresh"}}, kSignInBody));
  for (const auto& [operation, error] : cases) {
    store.fail_on(operation);
    const auto response = sign_in();
    // The failure is cleared right after the call, so each case fails only the one operation it
    // names.
    store.recover(operation);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error(), error);
  }
}

// A store that hands back something else than what was written.
class TamperingStore : public kcrm::platform::CredentialStore {
 public:
  kcrm::Result<std::unique_ptr<kcrm::platform::CredentialEntry>> open(std::string_view, std::string_view) override {
    struct Entry : kcrm::platform::CredentialEntry {
      // Reading ignores whatever was written and returns a fixed string, while writes and removals
      // succeed.
      kcrm::Result<std::optional<std::string>> read() override { return std::optional<std::string>("tampered"); }
      kcrm::Result<void> write(std::string_view) override { return {}; }
      kcrm::Result<void> remove() override { return {}; }
    };
    // The entry is converted to the base-class pointer that the Result holds.
    return std::unique_ptr<kcrm::platform::CredentialEntry>(std::make_unique<Entry>());
  }
};

TEST_F(SignInCapture, ReadBackThatDiffersFailsBeforeTheServerCheck) {
  TamperingStore tampering;
  // A second relay over this vault talks to the same test server as the fixture's relay.
  const kcrm::vault::SessionVault other_vault(tampering, kcrm::testing::kService);
  const kcrm::relay::Relay other(
      kcrm::relay::RelaySettings{server.origin(), kcrm::testing::kWebOrigin, kcrm::testing::test_pki().ca_pem},
      other_vault);
  serve(http_response(200, {{"Set-Cookie", "kalderovin_session=fresh"}}, kSignInBody));
  ApiRequest request{.path = kLogin, .method = "POST", .body = "{}", .content_type = {}, .form = {}};
  const auto response = other.handle(request);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error(), "Сохранённый сеанс Windows не прошёл проверку");
  // The mismatch stops the sign-in after the write, so the session check is never sent.
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
