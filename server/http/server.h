#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "http/router.h"

namespace crmapi::http {

struct ServerOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 8443;  // 0 picks a free port
  std::string cert_file;
  std::string key_file;
  int threads = 4;
  std::uint64_t max_body_bytes = 16ULL * 1024 * 1024;
  int idle_timeout_seconds = 75;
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
  // Blocks until SIGINT or SIGTERM, then shuts down gracefully.
  void wait_for_signal();
  // Stops accepting, lets running requests finish, closes idle connections and joins the threads.
  void stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace crmapi::http
