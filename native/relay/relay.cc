/*
 * Carries one page request to the CRM API and turns the answer into an ApiResponse. handle
 * validates the method and path and creates a fresh HttpClient per call over the shared trust
 * store. It then adds the origin, accept and session headers, attaches either a multipart form or
 * a raw body, and sends the request. After a successful sign-in it runs capture_session on the
 * same client before the response body is read.
 */
#include "relay/relay.h"

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "relay/http_exchange.h"
#include "relay/messages.h"
#include "relay/multipart.h"
#include "relay/request_rules.h"
#include "relay/sign_in_capture.h"
#include "vault/session_token.h"

namespace kcrm::relay {

namespace {

constexpr std::string_view kAcceptedTypes = "application/json, application/pdf;q=0.8, */*;q=0.5";
constexpr std::string_view kPasswordSignInPath = "/auth/password/login";
constexpr std::string_view kSmsSignInPrefix = "/auth/sms/verify";
constexpr std::string_view kSessionCheckPath = "/auth/session";
constexpr std::string_view kDefaultContentType = "application/octet-stream";

Failure<std::string> rejection(std::string_view text) { return fail(std::string(text)); }

std::string header_line(std::string_view name, std::string_view value) {
  // "Name;" is how libcurl sends a header with an empty value ("Name:" would remove it).
  if (value.empty()) return std::string(name) + ";";
  return std::string(name) + ": " + std::string(value);
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// Stores the token of a successful sign-in, reads it back and has the server confirm it.
Result<void> capture_session(HttpClient& client, const HttpResponse& sign_in, bool password_sign_in,
                             const RelaySettings& settings, const vault::SessionVault& vault) {
  // Cookies are searched first. The X-Desktop-Session header is a fallback only for the password
  // sign-in, so an SMS sign-in without the cookie fails with kNoSessionIssued.
  std::optional<std::string> token = session_token_from_cookies(sign_in.all_headers("Set-Cookie"));
  if (!token && password_sign_in) token = session_token_from_header(sign_in.header("X-Desktop-Session"));
  if (!token) return rejection(message::kNoSessionIssued);

  if (auto stored = vault.store(*token); !stored) return fail(stored.error());
  // The stored token is read back and compared, so the session check below uses what the vault
  // actually holds rather than the in-memory copy.
  auto read_back = vault.read_back();
  if (!read_back) return fail(read_back.error());
  if (*read_back != *token) return rejection(message::kStoredSessionMismatch);

  OutgoingRequest check;
  check.method = "GET";
  check.url = settings.crm_api_origin + std::string(kSessionCheckPath);
  check.headers = {header_line("Authorization", "Bearer " + *read_back), header_line("Origin", settings.web_crm_origin)};
  const HttpResponse answer = client.perform(check, kResponseBodyLimit);
  if (!answer.head_received) return rejection(message::kSessionCheckFailed);
  if (answer.body_outcome != BodyOutcome::Complete) return rejection(message::kSessionCheckUnreadable);
  // Parsed without exceptions (no callback, allow_exceptions false); invalid JSON comes back as a
  // discarded value.
  const auto json = nlohmann::json::parse(answer.body, nullptr, false);
  if (json.is_discarded()) return rejection(message::kSessionCheckNotJson);
  if (is_success(answer.status) && json.is_object()) {
    const auto authenticated = json.find("authenticated");
    if (authenticated != json.end() && authenticated->is_boolean() && authenticated->get<bool>()) return {};
  }
  // Every other outcome ends here, including a 2xx whose authenticated field is missing, not a
  // boolean, or false. A 401 gives the prefix followed by "401)".
  return fail(std::string(message::kSessionRefusedPrefix) + std::to_string(answer.status) + ")");
}

}  // namespace

// settings_ is declared before trust_, so it is initialised first and trust_ reads the moved-in
// settings. Reordering those members would build the trust store from moved-from strings.
Relay::Relay(RelaySettings settings, const vault::SessionVault& vault, const net::Cancellation* cancellation)
    : settings_(std::move(settings)),
      vault_(vault),
      trust_(std::make_shared<const net::TrustStore>(
          net::TrustSources{settings_.public_roots_file, settings_.extra_ca_pem})),
      cancellation_(cancellation) {
  initialise_http();
}

Result<ApiResponse> Relay::handle(const ApiRequest& request) const {
  if (auto method = check_method(request.method); !method) return fail(method.error());
  if (!is_valid_path(request.path)) return rejection(message::kInvalidPath);

  auto client = HttpClient::create(trust_, cancellation_);
  if (!client) return rejection(message::kClientUnavailable);

  const bool password_sign_in = request.path == kPasswordSignInPath;
  OutgoingRequest outgoing;
  outgoing.method = request.method;
  outgoing.url = settings_.crm_api_origin + request.path;
  outgoing.headers.push_back(header_line("Origin", settings_.web_crm_origin));
  outgoing.headers.push_back(header_line("Accept", kAcceptedTypes));
  if (password_sign_in) outgoing.headers.push_back(header_line("X-Client", "desktop"));
  // The Authorization header is added only when the vault has a token that passes the token format
  // check; otherwise the call goes out without it.
  if (const auto token = vault_.token_for_request(); token && vault::is_valid_session_token(*token)) {
    outgoing.headers.push_back(header_line("Authorization", "Bearer " + *token));
  }

  std::string form_body;
  bool formable = true;
  // A form takes precedence over a raw body. When both are absent, the request is sent with no
  // body and no Content-Type.
  if (request.form) {
    auto parts = build_multipart(*request.form);
    if (!parts) return fail(parts.error());
    const std::string boundary = new_multipart_boundary();
    form_body = encode_multipart(*parts, boundary);
    outgoing.headers.push_back(header_line("Content-Type", "multipart/form-data; boundary=" + boundary));
    outgoing.body_kind = BodyKind::Text;
    outgoing.text_body = form_body;
  } else if (request.body) {
    // The 12 MiB limit is inclusive, and a missing content type defaults to application/json.
    if (request.body->size() > kRequestPayloadLimit) return rejection(message::kBodyTooLarge);
    const std::string_view content_type =
        request.content_type ? std::string_view(*request.content_type) : std::string_view("application/json");
    formable = is_valid_header_value(content_type);
    outgoing.headers.push_back(header_line("Content-Type", content_type));
    outgoing.body_kind = BodyKind::Text;
    outgoing.text_body = *request.body;
  }
  if (!formable) return rejection(message::kNoConnection);

  HttpResponse response = client->perform(outgoing, kResponseBodyLimit);
  if (!response.head_received) return rejection(message::kNoConnection);

  // Only a 2xx answer to the exact password sign-in path, or to a path starting with the SMS
  // verify prefix, triggers capture. A capture failure rejects the whole call even though the
  // sign-in itself succeeded.
  if (is_success(response.status) && (password_sign_in || request.path.starts_with(kSmsSignInPrefix))) {
    if (auto captured = capture_session(*client, response, password_sign_in, settings_, vault_); !captured) {
      return fail(captured.error());
    }
  }

  const auto content_type = response.header("Content-Type");
  ApiResponse answer{
      .status = static_cast<std::uint16_t>(response.status),
      .content_type = std::string(content_type && is_visible_ascii(*content_type) ? *content_type
                                                                                  : kDefaultContentType),
      .data_base64 = {},
  };
  // Status and content type are set before the body outcome is checked. An oversized or unreadable
  // body discards them and returns only the rejection text.
  switch (response.body_outcome) {
    case BodyOutcome::DeclaredTooLarge:
    case BodyOutcome::TooLarge: return rejection(message::kResponseTooLarge);
    case BodyOutcome::ReadFailed: return rejection(message::kResponseUnreadable);
    case BodyOutcome::Complete: break;
  }
  answer.data_base64 = encode_base64(response.body);
  return answer;
}

}  // namespace kcrm::relay
