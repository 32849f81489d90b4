#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/test_tls.h"

namespace kcrm::testing {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;

  std::optional<std::string> header(std::string_view name) const;
  // Header names without the transport ones (Host, Content-Length, Transfer-Encoding).
  std::vector<std::string> own_header_names() const;
};

// Bytes written back as they are, so tests control every header (or its absence).
struct RawResponse {
  std::string bytes;
  bool close_after = false;
};

// "HTTP/1.1 <status> X", the headers, Content-Length of `body` (unless `with_length` is false,
// then the connection closes after the body), and the body. Statuses that never carry a body
// (1xx, 204, 304) get no Content-Length.
RawResponse http_response(int status, std::vector<std::pair<std::string, std::string>> headers, std::string body,
                          bool with_length = true);

using Handler = std::function<RawResponse(const RecordedRequest&)>;

// HTTPS/1.1 server on 127.0.0.1 (ephemeral port), one thread per connection, so a handler may
// hold its answer while other requests arrive. Every request is recorded. A request is answered
// by the response served for its exact target, else by the handler, else with 404.
class HttpsTestServer {
 public:
  explicit HttpsTestServer(const TestPki& pki = test_pki());
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  std::string origin() const;                   // "https://127.0.0.1:<port>"
  std::string url(std::string_view path) const;  // origin() + path

  void set_handler(Handler handler);
  // Answers every request for `target` (path and query) with `response` from now on.
  void serve(std::string target, RawResponse response);

  std::vector<RecordedRequest> requests() const;
  void clear_requests();
  // How many requests for `target` arrived.
  int hits(std::string_view target) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kcrm::testing
