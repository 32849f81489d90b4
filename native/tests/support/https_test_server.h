#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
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
// then the connection closes after the body), and the body.
RawResponse http_response(int status, std::vector<std::pair<std::string, std::string>> headers, std::string body,
                          bool with_length = true);

using Handler = std::function<RawResponse(const RecordedRequest&)>;

// HTTPS/1.1 server on 127.0.0.1 (ephemeral port), one thread per connection.
class HttpsTestServer {
 public:
  explicit HttpsTestServer(const TestPki& pki);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  std::string origin() const;  // "https://127.0.0.1:<port>"
  void set_handler(Handler handler);
  std::vector<RecordedRequest> requests() const;
  void clear_requests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kcrm::testing
