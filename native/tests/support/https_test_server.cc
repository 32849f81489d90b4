/*
 * Runs a blocking HTTPS/1.1 test server on Boost.Asio and Beast. The constructor loads the server
 * certificate and key, binds a free loopback port and starts the accept thread, which hands each
 * accepted socket to its own serving thread. A serving thread does the TLS handshake, then reads
 * requests one after another on the same connection, records each one and writes back the raw
 * bytes that answer() picks. Routes, handler, recorded requests, connection threads and the set of
 * open descriptors are shared under one mutex. The destructor sets the stop flag, wakes accept
 * with a dummy connection, shuts open sockets down and joins every thread.
 */
#include "support/https_test_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace kcrm::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Compares header names regardless of ASCII case, so "host" matches "Host" but not "Hosts". The
// casts to unsigned char keep std::tolower defined for bytes above 127.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Searches in arrival order, so with a repeated header the first value wins. No match gives
// nullopt.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

// Keeps the order and spelling as received and drops Host, Content-Length and Transfer-Encoding in
// any letter case.
std::vector<std::string> RecordedRequest::own_header_names() const {
  std::vector<std::string> names;
  for (const auto& [key, value] : headers) {
    if (iequals(key, "Host") || iequals(key, "Content-Length") || iequals(key, "Transfer-Encoding")) continue;
    names.push_back(key);
  }
  return names;
}

RawResponse http_response(int status, std::vector<std::pair<std::string, std::string>> headers, std::string body,
                          bool with_length) {
  // The reason phrase is always the fixed "X", e.g. status 200 gives "HTTP/1.1 200 X".
  std::string bytes = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
  for (const auto& [name, value] : headers) bytes += name + ": " + value + "\r\n";
  // Example: http_response(204, {}, "") writes the status line, the given headers and a blank
  // line, with no Content-Length.
  const bool may_have_body = status >= 200 && status != 204 && status != 304;
  // Without a length the body ends where the connection ends, so the header announces close and
  // close_after makes serve() shut the stream down after writing.
  if (!with_length) {
    bytes += "Connection: close\r\n";
  } else if (may_have_body) {
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  bytes += "\r\n";
  bytes += body;
  return RawResponse{std::move(bytes), !with_length};
}

struct HttpsTestServer::Impl {
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  unsigned short port = 0;
  // Atomic because accept_loop reads it without the mutex.
  std::atomic<bool> stopping{false};

  mutable std::mutex mutex;
  Handler handler;
  std::map<std::string, RawResponse, std::less<>> routes;
  std::vector<RecordedRequest> requests;
  // Descriptors of connections being served, kept so the destructor can shutdown() them and end a
  // read that waits for the next request.
  std::set<int> open_sockets;
  // One jthread per accepted connection. The list only grows until the destructor moves it out.
  std::vector<std::jthread> connections;
  std::jthread accept_thread;

  void serve(tcp::socket socket) {
    const int fd = socket.native_handle();
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
      open_sockets.insert(fd);
    }
    asio::ssl::stream<tcp::socket> stream(std::move(socket), tls);
    boost::system::error_code ec;
    stream.handshake(asio::ssl::stream_base::server, ec);
    beast::flat_buffer buffer;
    // This is a keep-alive loop. Each request gets a fresh parser, but the buffer stays across
    // iterations because it may already hold bytes of the next request.
    while (!ec) {
      http::request_parser<http::string_body> parser;
      // Bodies up to 64 MiB (67108864 bytes) are accepted. A larger one makes the read fail and
      // ends the connection.
      parser.body_limit(64 * 1024 * 1024);
      http::read(stream, buffer, parser, ec);
      if (ec) break;
      const auto& message = parser.get();
      RecordedRequest request{std::string(message.method_string()), std::string(message.target()), {}, message.body()};
      for (const auto& field : message) request.headers.emplace_back(field.name_string(), field.value());
      const RawResponse response = answer(request);
      // A write error sets ec, so the loop ends at its next check.
      asio::write(stream, asio::buffer(response.bytes), ec);
      if (response.close_after) {
        stream.shutdown(ec);
        break;
      }
    }
    // This is reached on every exit after registration: the client closed, a read failed, or the
    // destructor shut the socket.
    std::lock_guard lock(mutex);
    open_sockets.erase(fd);
  }

  // Records the request before picking its answer, so requests() and hits() count routed, handled
  // and 404 requests alike.
  RawResponse answer(const RecordedRequest& request) {
    Handler current;
    {
      std::lock_guard lock(mutex);
      requests.push_back(request);
      if (const auto route = routes.find(request.target); route != routes.end()) return route->second;
      // The handler is copied, so set_handler may replace it while this copy runs.
      current = handler;
    }
    // Outside the lock: a handler may wait for other requests to arrive.
    return current ? current(request) : http_response(404, {}, "");
  }

  // Blocks in accept. The destructor sets stopping and then connects once, so accept returns and
  // the check after it leaves without serving that connection.
  void accept_loop() {
    while (!stopping) {
      tcp::socket socket(io);
      boost::system::error_code ec;
      acceptor.accept(socket, ec);
      if (ec || stopping) break;
      std::lock_guard lock(mutex);
      // Added under the lock, and the destructor only moves the vector out after joining this
      // thread.
      connections.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }
};

HttpsTestServer::HttpsTestServer(const TestPki& pki) : impl_(std::make_unique<Impl>()) {
  impl_->tls.use_certificate_chain(asio::buffer(pki.server_cert_pem));
  impl_->tls.use_private_key(asio::buffer(pki.server_key_pem), asio::ssl::context::pem);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->accept_thread = std::jthread([this] { impl_->accept_loop(); });
}

HttpsTestServer::~HttpsTestServer() {
  impl_->stopping = true;
  {
    // Wake the blocking accept with one last connection.
    boost::system::error_code ec;
    tcp::socket poke(impl_->io);
    poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), impl_->port), ec);
  }
  // Joined before the connections are taken, so no thread can be added afterwards.
  impl_->accept_thread.join();
  std::vector<std::jthread> connections;
  {
    std::lock_guard lock(impl_->mutex);
    // Shutting down the raw descriptor makes a blocked read or write in a serving thread fail,
    // ending its loop.
    for (const int fd : impl_->open_sockets) ::shutdown(fd, SHUT_RDWR);
    connections = std::move(impl_->connections);
  }
  // The threads are joined outside the lock, because each serving thread takes the mutex on its
  // way out, and joining under the lock would block forever.
  connections.clear();
}

std::string HttpsTestServer::origin() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }

std::string HttpsTestServer::url(std::string_view path) const { return origin() + std::string(path); }

void HttpsTestServer::set_handler(Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

std::vector<RecordedRequest> HttpsTestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

void HttpsTestServer::serve(std::string target, RawResponse response) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.insert_or_assign(std::move(target), std::move(response));
}

void HttpsTestServer::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

// Counts exact matches of the whole target, path and query, among the requests recorded since the
// last clear_requests().
int HttpsTestServer::hits(std::string_view target) const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<int>(std::count_if(impl_->requests.begin(), impl_->requests.end(),
                                        [target](const RecordedRequest& request) { return request.target == target; }));
}

}  // namespace kcrm::testing
