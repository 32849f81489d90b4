/*
 * Tests the relay's input rules without a network: the method and path checks, media-type syntax,
 * multipart building from form fields, session tokens taken from Set-Cookie headers or the desktop
 * session header, and parsing the JSON request argument into an ApiRequest. Most tests are tables
 * of inputs with the expected error text or verdict. One drives Relay::handle to show the method
 * is checked before the path and that rule failures return before anything is sent.
 */
#include <gtest/gtest.h>

#include "base/base64.h"
#include "platform/fake/credential_store_fake.h"
#include "relay/api_types.h"
#include "relay/multipart.h"
#include "relay/relay.h"
#include "relay/request_rules.h"
#include "relay/sign_in_capture.h"

namespace {

using namespace kcrm::relay;

// Messages for a malformed method token, a well-formed but unlisted method, and a bad path; tests
// compare them byte for byte.
constexpr const char* kInvalidMethod = "Недопустимый HTTP-метод";
constexpr const char* kNotAllowed = "HTTP-метод не разрешён";
constexpr const char* kInvalidPath = "Недопустимый путь CRM API";

struct MethodCase {
  std::string method;
  const char* error;  // nullptr: accepted
};

// Two tiers. Only GET, POST, PUT, PATCH, DELETE and HEAD in upper case pass. Other plain tokens,
// including lower- or mixed-case spellings and OPTIONS, get the not-allowed message. An empty
// method, or one holding a space, control character, slash, quote, non-ASCII byte or NUL, is
// malformed.
TEST(RelayRules, MethodTable) {
  const MethodCase cases[] = {
      {"GET", nullptr},          {"POST", nullptr},         {"PUT", nullptr},         {"PATCH", nullptr},
      {"DELETE", nullptr},       {"HEAD", nullptr},         {"get", kNotAllowed},     {"Post", kNotAllowed},
      {"OPTIONS", kNotAllowed},  {"TRACE", kNotAllowed},    {"CONNECT", kNotAllowed}, {"X-CUSTOM", kNotAllowed},
      {"", kInvalidMethod},      {"GE T", kInvalidMethod},  {"GET\n", kInvalidMethod}, {"GET/", kInvalidMethod},
      {"\"GET\"", kInvalidMethod}, {"ГЕТ", kInvalidMethod}, {std::string("G\0T", 3), kInvalidMethod},
  };
  for (const auto& c : cases) {
    const auto result = check_method(c.method);
    if (c.error) {
      ASSERT_FALSE(result.ok()) << c.method;
      EXPECT_EQ(result.error(), c.error) << c.method;
    } else {
      EXPECT_TRUE(result.ok()) << c.method;
    }
  }
}

TEST(RelayRules, PathTable) {
  // A path must start with a single slash and is at most 4095 bytes, so "/" plus 4094 letters
  // passes and one more fails. Dot segments, backslash, fragment, a URL in the query and control
  // characters are refused, the last including the two-byte UTF-8 forms of U+0085 and U+009F. A
  // second question mark and U+00A0 are allowed.
  const std::pair<std::string, bool> cases[] = {
      {"/", true},
      {"/partner/native-crm/orders/42", true},
      {"/catalog/search?q=масло&brand=x&page=2", true},
      {"/a?b=c&d=e&f=g?h", true},
      {"/a.b/c.d", true},
      {"/" + std::string(4094, 'a'), true},
      {"/" + std::string(4095, 'a'), false},
      {"", false},
      {"auth/session", false},
      {"//evil.example/x", false},
      {"/a/../b", false},
      {"/..", false},
      {"/a\\b", false},
      {"/a#b", false},
      {"/a?next=https://evil.example", false},
      {"/a\nb", false},
      {"/a\rb", false},
      {"/a\tb", false},
      {std::string("/a\0b", 4), false},
      {"/a\x7f", false},
      {"/a\xc2\x85", false},  // U+0085
      {"/a\xc2\x9f", false},  // U+009F
      {"/a\xc2\xa0", true},   // U+00A0 is not a control character
  };
  // Only the first 40 bytes are printed, since one path is over 4000 bytes long.
  for (const auto& [path, valid] : cases) EXPECT_EQ(is_valid_path(path), valid) << path.substr(0, 40);
}

// OPTIONS with a bad path yields not-allowed, and an empty method beats a bad path, so the path is
// judged only once the method passes. The relay points at port 1, yet every case ends with a rule
// message, not the no-connection one.
TEST(RelayRules, MethodIsCheckedBeforePathAndNothingIsSent) {
  kcrm::platform::FakeCredentialStore store;
  const kcrm::vault::SessionVault vault(store, "ru.kalderovin.crm");
  const Relay relay(RelaySettings{"https://127.0.0.1:1", "https://web.test", ""}, vault);
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"OPTIONS", "no-slash", kNotAllowed},
      {"", "//x", kInvalidMethod},
      {"GET", "//x", kInvalidPath},
  };
  for (const auto& [method, path, error] : cases) {
    ApiRequest request;
    request.method = method;
    request.path = path;
    const auto result = relay.handle(request);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), error) << method << " " << path;
  }
}

TEST(RelayRules, MediaTypeTable) {
  // A media type is type/subtype with optional name=value parameters, values plain or quoted.
  // Inside quotes a backslash may escape a printable character such as a quote, but not CR, LF or
  // DEL, so no line break can reach the header.
  const std::pair<const char*, bool> cases[] = {
      {"image/png", true},
      {"application/vnd.ms-excel", true},
      {"text/plain; charset=utf-8", true},
      {"text/plain;charset=\"utf-8\"", true},
      {"application/x-anything+json", true},
      {"image", false},
      {"image/", false},
      {"/png", false},
      {"", false},
      {"image/png\r\nX-Injected: 1", false},
      {"image/png; charset", false},
      {"ima ge/png", false},
      {"image/png/x", false},
      {"text/plain; a=\"x\\\"y\"", true},
      {"text/plain; a=\"x\\\r\nX-Injected: 1\"", false},
      {"text/plain; a=\"x\\\x7f\"", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_media_type(text), valid) << text;
}

// Sets only name and value and leaves the file fields at their defaults, giving a text part.
FormField text_field(std::string name, std::string value) {
  FormField field;
  field.name = std::move(name);
  field.value = std::move(value);
  return field;
}

FormField file_field(std::string name, std::string base64) {
  FormField field;
  field.name = std::move(name);
  field.file_base64 = std::move(base64);
  return field;
}

// An empty string means build_multipart accepted the form.
std::string error_of(const std::vector<FormField>& form) {
  auto parts = build_multipart(form);
  return parts.ok() ? "" : parts.error();
}

TEST(Multipart, NameLengthAndBase64Rules) {
  // Names are 1 to 120 bytes. File data must be standard padded base64, with no whitespace, no
  // URL-safe characters, exact padding and zero unused bits in the last character. "aGVsbG8="
  // passes, while "aGVsbG9=" differs only in those bits and fails. Empty file data is accepted.
  // With both a long name and bad base64, the name error is the one reported.
  const struct {
    FormField field;
    const char* error;
  } cases[] = {
      {text_field(std::string(120, 'n'), "v"), ""},
      {text_field(std::string(121, 'n'), "v"), "Недопустимое поле формы"},
      {text_field("", "v"), "Недопустимое поле формы"},
      {file_field("f", "aGVsbG8="), ""},
      {file_field("f", "aGVsbG8"), "Ошибка чтения файла"},
      {file_field("f", "aGVs bG8="), "Ошибка чтения файла"},
      {file_field("f", "aGVs\nbG8="), "Ошибка чтения файла"},
      {file_field("f", "-_8="), "Ошибка чтения файла"},
      {file_field("f", "aGVsbG9="), "Ошибка чтения файла"},  // stray bits in the last character
      {file_field("f", "aGVsbG8=="), "Ошибка чтения файла"},
      {file_field("f", ""), ""},
      {file_field(std::string(121, 'n'), "!!"), "Недопустимое поле формы"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of({c.field}), c.error) << c.field.name.size() << " " << *c.field.file_base64;
}

TEST(Multipart, FilePartDefaultsAndMime) {
  // Setting file_base64 makes a file part: its decoded bytes become the data, its text value is
  // ignored, a missing file name becomes upload.bin, and a missing mime stays unset. A mime with
  // no slash gets the file-type message, while any well-formed type is accepted.
  FormField file = file_field("photo", "aGVsbG8=");
  file.value = "ignored";
  auto parts = build_multipart({file});
  ASSERT_TRUE(parts.ok());
  EXPECT_EQ((*parts)[0].kind, PartKind::File);
  EXPECT_EQ((*parts)[0].data, "hello");
  EXPECT_EQ((*parts)[0].file_name, "upload.bin");
  EXPECT_EQ((*parts)[0].mime, std::nullopt);

  file.mime = "jpeg";
  EXPECT_EQ(error_of({file}), "Недопустимый тип файла");
  file.mime = "application/x-whatever";
  EXPECT_EQ(error_of({file}), "");
}

TEST(Multipart, RunningTotalNamesTheKindThatCrossedIt) {
  // The limit counts decoded bytes across all parts. Half as text plus half as file is exactly
  // 12582912 and passes, and an empty extra field adds nothing. One more byte fails with the
  // message for the kind of part that pushed the total over: form for text, upload for file.
  constexpr std::size_t kLimit = 12582912;
  const std::string half(kLimit / 2, 'a');
  const std::string file_half = kcrm::encode_base64(half);
  const std::string one = kcrm::encode_base64("x");

  EXPECT_EQ(error_of({text_field("a", half), file_field("b", file_half)}), "");
  EXPECT_EQ(error_of({text_field("a", half), file_field("b", file_half), text_field("c", "")}), "");
  EXPECT_EQ(error_of({text_field("a", half), file_field("b", file_half), text_field("c", "x")}),
            "Размер формы превышает 12 МБ");
  EXPECT_EQ(error_of({text_field("a", half), file_field("b", file_half), file_field("c", one)}),
            "Размер загрузки превышает 12 МБ");
  // A single text field over the limit fails by itself.
  EXPECT_EQ(error_of({text_field("a", std::string(kLimit + 1, 'a'))}), "Размер формы превышает 12 МБ");
  // a valid field after a crossing one is never reached; an invalid name before it wins
  EXPECT_EQ(error_of({text_field("", "x"), text_field("a", std::string(kLimit + 1, 'a'))}), "Недопустимое поле формы");
}

TEST(SetCookieReader, Table) {
  // The cookie name must match case exactly. Whitespace before the name and after the last
  // attribute is tolerated, but the value must be a run of allowed characters, so a space inside
  // it or before ';' disqualifies it. Values go up to 1023 bytes. An empty, non-ASCII or otherwise
  // invalid value does not stop a later header from giving the token, and an empty list gives
  // none.
  const struct {
    std::vector<std::string> headers;
    std::optional<std::string> token;
  } cases[] = {
      {{"kalderovin_session=abc123; Path=/; HttpOnly; Secure"}, "abc123"},
      {{"kalderovin_session=abc123"}, "abc123"},
      {{"  kalderovin_session=abc123 ; Path=/"}, std::nullopt},  // "abc123 " breaks the rule
      {{"\tkalderovin_session=abc123;Path=/  "}, "abc123"},
      {{"kalderovin_session=; Max-Age=0", "kalderovin_session=t2; Path=/"}, "t2"},
      {{"other=x", "kalderovin_session=t3"}, "t3"},
      {{"Kalderovin_Session=abc"}, std::nullopt},
      {{"kalderovin_session=a b"}, std::nullopt},
      {{"kalderovin_session=\xd1\x82\xd0\xbe; Path=/", "kalderovin_session=ok"}, "ok"},
      {{"kalderovin_session=" + std::string(1024, 'a')}, std::nullopt},
      {{"kalderovin_session=" + std::string(1023, 'a')}, std::string(1023, 'a')},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(session_token_from_cookies(c.headers), c.token);
}

TEST(DesktopSessionHeader, IsTakenUnchangedOrNotAtAll) {
  // A valid token is taken byte for byte; a leading space disqualifies it rather than being
  // trimmed, and an empty or absent header gives none.
  EXPECT_EQ(session_token_from_header("tok.en-1"), "tok.en-1");
  EXPECT_EQ(session_token_from_header(" tok"), std::nullopt);
  EXPECT_EQ(session_token_from_header(""), std::nullopt);
  EXPECT_EQ(session_token_from_header(std::nullopt), std::nullopt);
}

TEST(ApiRequestArgument, ReadsFieldsAndRejectsWrongTypes) {
  // Fields use camelCase names. A JSON null for body or fileName reads as absent, and form items
  // become FormField entries in order.
  const auto ok = parse_api_request(nlohmann::json::parse(
      R"({"path":"/x","method":"POST","body":null,"contentType":"text/plain",
          "form":[{"name":"a","value":"1"},{"name":"f","fileBase64":"AA==","fileName":null,"mime":"image/png"}]})"));
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->body, std::nullopt);
  EXPECT_EQ(ok->content_type, "text/plain");
  ASSERT_TRUE(ok->form.has_value());
  EXPECT_EQ(ok->form->size(), 2u);
  EXPECT_EQ((*ok->form)[1].file_name, std::nullopt);

  // Errors name the missing or mistyped field, including fields inside form items, and the type
  // that was expected; an argument that is not an object is refused as a whole.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"method":"GET"})", "missing field `path`"},
      {R"({"path":"/"})", "missing field `method`"},
      {R"({"path":1,"method":"GET"})", "invalid type number for field `path`, expected a string"},
      {R"({"path":"/","method":"GET","body":{}})", "invalid type object for field `body`, expected a string"},
      {R"({"path":"/","method":"GET","form":{}})", "invalid type object for field `form`, expected an array"},
      {R"({"path":"/","method":"GET","form":[{"value":"x"}]})", "missing field `name`"},
      {R"({"path":"/","method":"GET","form":[{"name":"a","value":5}]})",
       "invalid type number for field `value`, expected a string"},
      {R"("text")", "invalid type string, expected an object"},
  };
  for (const auto& [json, error] : bad) {
    const auto result = parse_api_request(nlohmann::json::parse(json));
    ASSERT_FALSE(result.ok()) << json;
    EXPECT_EQ(result.error(), error);
  }
}

}  // namespace
