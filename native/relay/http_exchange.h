#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/cancellation.h"
#include "net/trust_store.h"

namespace kcrm::relay {

struct HttpHeader {
  std::string name;
  std::string value;
};

enum class BodyKind { None, Text };

struct OutgoingRequest {
  std::string method;
  std::string url;
  std::vector<std::string> headers;  // "Name: value", sent in this order
  BodyKind body_kind = BodyKind::None;
  std::string_view text_body;
};

enum class BodyOutcome { Complete, DeclaredTooLarge, TooLarge, ReadFailed };

struct HttpResponse {
  bool head_received = false;  // false: the exchange failed before the final response head
  long status = 0;
  std::vector<HttpHeader> headers;  // of the final response head, in the order received
  std::string body;
  BodyOutcome body_outcome = BodyOutcome::Complete;

  // The first header named `name` (case-insensitive).
  std::optional<std::string_view> header(std::string_view name) const;
  std::vector<std::string> all_headers(std::string_view name) const;
};

// One libcurl client: 40 s per exchange, redirects not followed, certificates verified against the
// shared `trust` store, proxy settings from the environment, aborted by `cancellation` when given.
// Made anew for each call; connections are reused only between the exchanges of one client.
class HttpClient {
 public:
  static Result<HttpClient> create(std::shared_ptr<const net::TrustStore> trust,
                                   const net::Cancellation* cancellation = nullptr);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // Sends `request` and reads the response body up to `body_limit` bytes.
  HttpResponse perform(const OutgoingRequest& request, std::size_t body_limit);

 private:
  struct Handle;
  explicit HttpClient(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// The URL as sent: bytes that a URL may not carry as they are (controls, space, non-ASCII,
// '"', '<', '>', '`', '{', '}', '|', '^') are percent-encoded; everything else is unchanged.
std::string encode_request_url(std::string_view url);

// Must run once before clients are made on several threads.
void initialise_http();

}  // namespace kcrm::relay
