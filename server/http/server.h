#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "http/router.h"

namespace crmapi::http {

struct ServerOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 8443;  // 0 picks a free port
  std::string cert_file;
  std::string key_file;
  int threads = 4;
  // Body limits: signed-in requests (per `is_signed_in`) may send up to max_body_bytes, others
  // (a sign-in is a few hundred bytes) up to anonymous_body_bytes.
  std::uint64_t max_body_bytes = 16ULL * 1024 * 1024;
  std::uint64_t anonymous_body_bytes = 64 * 1024;
  // Reads the session of a request head; asked only for bodies above anonymous_body_bytes.
  std::function<bool(const Request& head)> is_signed_in;
  int idle_timeout_seconds = 75;
  // Web CRM origins allowed to send writes (the desktop page's origin always is).
  std::vector<std::string> web_origins;
  // Open connections; beyond either cap a new connection is closed at once.
  std::size_t max_connections = 2048;
  std::size_t max_connections_per_address = 256;
};

// HTTPS (HTTP/1.1, keep-alive) server on Boost.Beast. The router must outlive the server.
class Server {
 public:
  Server(ServerOptions options, const Router& router);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server();

  // Loads the certificate, binds and starts the worker threads.
  kcrm::Result<void> start();
  // The bound port (useful with port 0).
  std::uint16_t port() const;
  // How often accepting a connection failed (for instance with no descriptor left).
  std::uint64_t accept_failures() const;
  // Blocks until SIGINT or SIGTERM, then shuts down gracefully.
  void wait_for_signal();
  // Stops accepting, lets running requests finish, closes idle connections and joins the threads.
  void stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace crmapi::http
