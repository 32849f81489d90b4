/*
 * Performs one HTTP exchange per perform() call over the libcurl easy handle that
 * HttpClient::Handle owns. perform resets the handle, builds the header list and sets every
 * option, then passes one Exchange to both callbacks. on_header collects the final response head
 * and checks the declared Content-Length against the limit, and on_body appends body bytes up to
 * that limit. After curl_easy_perform, the flags the callbacks set decide body_outcome, and any
 * outcome other than Complete empties the body.
 */
#include "relay/http_exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <chrono>

namespace kcrm::relay {

namespace {

// Passed as CURLOPT_TIMEOUT, so it bounds the whole exchange, from connecting to the last body
// byte.
constexpr long kExchangeTimeoutSeconds = 40;

// Folds ASCII A-Z only; every other byte must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Trailing CR and LF are stripped as well, because each header line libcurl hands over still ends
// with its line break.
std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// State of one exchange, shared with the libcurl callbacks.
struct Exchange {
  CURL* curl;
  bool head_only;
  std::size_t body_limit;
  HttpResponse response;
  bool declared_too_large = false;
  bool too_large = false;
};

// libcurl calls this once per head line, including the status line and the blank line. Returning
// anything other than line.size() aborts the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  HttpResponse& response = exchange.response;
  if (line.starts_with("HTTP/")) {  // a new head (after 1xx answers, only the last one counts)
    response.headers.clear();
    response.head_received = false;
    return line.size();
  }
  // A blank line ends a head. A status below 200 marks an interim 1xx head, which is skipped while
  // the next "HTTP/" line is awaited.
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(exchange.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return line.size();
    response.status = status;
    response.head_received = true;
    // Skipped for HEAD, whose Content-Length describes a body that never comes. With a limit of
    // 4096, "5000" aborts the transfer, and so does a number too large for size_t. "12abc" parses
    // as 12 with trailing bytes, so it does not abort but still reserves 12; "abc" neither aborts
    // nor reserves.
    if (const auto length = response.header("Content-Length"); length && !exchange.head_only) {
      std::size_t declared = 0;
      const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), declared);
      if (error == std::errc::result_out_of_range ||
          (error == std::errc{} && end == length->data() + length->size() && declared > exchange.body_limit)) {
        exchange.declared_too_large = true;
        return 0;  // abort before any of the body is read
      }
      if (error == std::errc{}) response.body.reserve(declared);
    }
    return line.size();
  }
  // Lines without a colon are dropped.
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    response.headers.push_back(
        HttpHeader{std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))});
  }
  return line.size();
}

// Returning 0 makes libcurl stop with a write error, and too_large tells perform why. With a limit
// of 1000, 900 bytes held and 200 arriving, 1100 > 1000 stops the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  if (exchange.response.body.size() + length > exchange.body_limit) {
    exchange.too_large = true;
    return 0;
  }
  exchange.response.body.append(data, length);
  return length;
}

}  // namespace

// Each encoded byte becomes '%' and two uppercase hex digits, so a space becomes %20 and byte 0xC3
// becomes %C3. '%' itself is kept, so sequences that are already encoded pass unchanged.
std::string encode_request_url(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || std::string_view("\"<>`{}|^").find(c) != std::string_view::npos) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

// curl is cleaned up with the client, trust is shared, and cancellation is not owned and may be
// null.
struct HttpClient::Handle {
  std::unique_ptr<CURL, CurlDeleter> curl;
  std::shared_ptr<const net::TrustStore> trust;
  const net::Cancellation* cancellation;
};

std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const HttpHeader& h : headers) {
    if (iequals(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

std::vector<std::string> HttpResponse::all_headers(std::string_view name) const {
  std::vector<std::string> values;
  for (const HttpHeader& h : headers) {
    if (iequals(h.name, name)) values.push_back(h.value);
  }
  return values;
}

void initialise_http() { curl_global_init(CURL_GLOBAL_DEFAULT); }

// Fails when no easy handle can be made or no trust store is given, with the same message for
// both.
Result<HttpClient> HttpClient::create(std::shared_ptr<const net::TrustStore> trust,
                                     const net::Cancellation* cancellation) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl || !trust) return fail("libcurl handle unavailable");
  return HttpClient(std::make_unique<Handle>(Handle{std::move(curl), std::move(trust), cancellation}));
}

HttpClient::HttpClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

HttpResponse HttpClient::perform(const OutgoingRequest& request, std::size_t body_limit) {
  CURL* curl = handle_->curl.get();
  // The reset also clears the previous exchange's options, which is why every option is set again
  // below.
  curl_easy_reset(curl);  // keeps the connection cache of this client

  const bool head_only = request.method == "HEAD";
  Exchange exchange{.curl = curl, .head_only = head_only, .body_limit = body_limit, .response = {}};
  const std::string url = encode_request_url(request.url);

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const std::string& line : request.headers) {
    // curl_slist_append returns the head of the grown list. Releasing before reset keeps the owner
    // from freeing the list it is about to hold again.
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) return exchange.response;
    (void)headers.release();
    headers.reset(next);
  }
  // No "Expect: 100-continue" round trip for large bodies.
  if (curl_slist* next = curl_slist_append(headers.get(), "Expect:")) {
    (void)headers.release();
    headers.reset(next);
  }

  // Chained with &= so every option is still attempted, and a single failure leaves ok false.
  bool ok = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_TIMEOUT, kExchangeTimeoutSeconds) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  // A proxy tunnel's own answer never reaches the header callback.
  ok &= curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  // The list must outlive curl_easy_perform, and `headers` lives until this function returns.
  ok &= curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange) == CURLE_OK;
  ok &= handle_->trust->attach(curl).ok();
  if (handle_->cancellation) ok &= handle_->cancellation->watch_transfers_of(curl).ok();

  switch (request.body_kind) {
    case BodyKind::Text:
      // The size is set explicitly so that zero bytes are sent too. POSTFIELDS does not copy, so
      // text_body's storage must stay alive through curl_easy_perform.
      ok &= curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.text_body.size())) == CURLE_OK;
      ok &= curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.text_body.data()) == CURLE_OK;
      break;
    case BodyKind::None:
      break;
  }
  // HEAD sets NOBODY and a bodyless GET sets HTTPGET. Any other verb, such as POST with a text
  // body or DELETE, is sent through CUSTOMREQUEST.
  if (head_only) {
    ok &= curl_easy_setopt(curl, CURLOPT_NOBODY, 1L) == CURLE_OK;
  } else if (request.method == "GET" && request.body_kind == BodyKind::None) {
    ok &= curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  } else {
    ok &= curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK;
  }
  if (!ok) return exchange.response;  // the request cannot be formed: no head

  const CURLcode result = curl_easy_perform(curl);
  HttpResponse& response = exchange.response;
  // Without a final head, the response returns with head_received false, whatever curl reported.
  if (!response.head_received) return std::move(response);
  // The flags are checked before the transfer result because aborting from a callback also makes
  // curl_easy_perform fail; the flag names the real cause.
  if (exchange.declared_too_large) {
    response.body_outcome = BodyOutcome::DeclaredTooLarge;
  } else if (exchange.too_large) {
    response.body_outcome = BodyOutcome::TooLarge;
  } else if (result != CURLE_OK) {
    response.body_outcome = BodyOutcome::ReadFailed;
  }
  // Partial bodies never reach the caller.
  if (response.body_outcome != BodyOutcome::Complete) response.body = {};
  return std::move(response);
}

}  // namespace kcrm::relay
