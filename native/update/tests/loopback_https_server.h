#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kcrm::update::testing {

struct CannedResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

struct RecordedRequest {
  std::string path;
  std::string head;  // request line and headers as received, each line ending in CR LF
};

// An HTTPS server on 127.0.0.1 with a certificate from a CA made for this server alone. Answers each
// GET from a table of canned responses (404 for unknown paths), one request per connection.
class LoopbackHttpsServer {
 public:
  LoopbackHttpsServer();
  ~LoopbackHttpsServer();
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  // The CA that issued the server certificate, as PEM.
  const std::string& ca_pem() const { return ca_pem_; }
  std::string url(std::string_view path) const;

  void serve(const std::string& path, CannedResponse response);
  std::vector<RecordedRequest> requests() const;
  int hits(std::string_view path) const;

 private:
  struct Tls;
  void run();
  void answer(int client);

  std::string ca_pem_;
  std::unique_ptr<Tls> tls_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, CannedResponse, std::less<>> routes_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

}  // namespace kcrm::update::testing
