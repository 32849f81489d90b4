/*
 * Serves HTTP/1.1 over TLS with Boost.Asio and Beast. Impl owns the io_context, the acceptor and
 * the thread pool; each accepted socket must obtain a ConnectionLimiter slot and then becomes a
 * Session running on its own strand. A Session reads a head, sizes the body limit, reads the body,
 * checks the origin, dispatches through the Router and writes the answer, looping while keep-alive
 * holds, or hands its stream to the realtime endpoint. stop() closes the acceptor, asks every
 * registered session to shut down and then waits, for at most ten seconds, before cutting the
 * rest.
 */
#include "http/server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <list>
#include <optional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "http/origin_policy.h"
#include "http/socketio.h"
#include "http/websocket.h"
#include "store/db.h"

namespace crmapi::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

namespace {

class Session;

// Live sessions, so that a shutdown can close the idle ones at once.
class SessionRegistry {
 public:
  // Returns a list iterator, which stays valid while other entries come and go, so the session's
  // destructor can remove its own entry directly.
  std::list<std::weak_ptr<Session>>::iterator add(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(mutex_);
    return sessions_.insert(sessions_.end(), session);
  }
  void remove(std::list<std::weak_ptr<Session>>::iterator it) {
    std::lock_guard lock(mutex_);
    sessions_.erase(it);
  }
  // Keeps only sessions still alive; entries whose sessions are already gone are left until those
  // destructors remove them.
  std::vector<std::shared_ptr<Session>> snapshot() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Session>> out;
    for (auto& weak : sessions_) {
      if (auto strong = weak.lock()) out.push_back(std::move(strong));
    }
    return out;
  }

 private:
  std::mutex mutex_;
  // Weak pointers, so registration never keeps a session alive.
  std::list<std::weak_ptr<Session>> sessions_;
};

// Open connections in total and per client address.
class ConnectionLimiter {
 public:
  // Held by a connection for its lifetime.
  class Slot {
   public:
    Slot(ConnectionLimiter* owner, std::string address) : owner_(owner), address_(std::move(address)) {}
    // The moved-from slot loses its owner, so only one of the two slots ever releases the count.
    Slot(Slot&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), address_(std::move(other.address_)) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    Slot& operator=(Slot&&) = delete;
    ~Slot() {
      if (owner_ != nullptr) owner_->release(address_);
    }

   private:
    ConnectionLimiter* owner_;
    std::string address_;
  };

  ConnectionLimiter(std::size_t total, std::size_t per_address) : max_total_(total), max_per_address_(per_address) {}

  // A slot, or nothing when either cap is reached.
  std::optional<Slot> admit(const std::string& address) {
    std::lock_guard lock(mutex_);
    if (total_ >= max_total_) return std::nullopt;
    // operator[] creates a zero entry for a new address; release erases it when the count falls
    // back to zero, so the map holds only addresses with open connections.
    std::size_t& count = per_address_[address];
    if (count >= max_per_address_) return std::nullopt;
    ++count;
    ++total_;
    return Slot(this, address);
  }

 private:
  void release(const std::string& address) {
    std::lock_guard lock(mutex_);
    --total_;
    auto it = per_address_.find(address);
    if (it != per_address_.end() && --it->second == 0) per_address_.erase(it);
  }

  std::size_t max_total_;
  std::size_t max_per_address_;
  std::mutex mutex_;
  std::size_t total_ = 0;
  std::unordered_map<std::string, std::size_t> per_address_;
};

// Pointers into Server::Impl, which therefore has to outlive every session.
struct SessionSettings {
  const Router* router;
  const ServerOptions* options;
  const OriginPolicy* origins;
  std::chrono::seconds idle_timeout;
  SessionRegistry* registry;
  std::atomic<bool>* stopping;
};

Response internal_error() { return error_reply(500, "INTERNAL_ERROR"); }

// The database server went away or refused the connection: the request did nothing that was
// acknowledged, and may be tried again.
Response database_unavailable() { return error_reply(503, "DATABASE_UNAVAILABLE"); }

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, ssl::context& ctx, SessionSettings settings, std::string remote_address,
          ConnectionLimiter::Slot slot)
      : stream_(std::move(socket), ctx),
        settings_(settings),
        remote_address_(std::move(remote_address)),
        slot_(std::move(slot)) {}

  // Only a session that run() registered has an entry to remove.
  ~Session() {
    if (registered_) settings_.registry->remove(registry_entry_);
  }

  void run() {
    // Registration happens here rather than in the constructor because shared_from_this needs an
    // existing shared_ptr.
    registry_entry_ = settings_.registry->add(shared_from_this());
    registered_ = true;
    // Moves the start onto the connection's strand; every later handler runs there, one at a time.
    asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&Session::on_run, shared_from_this()));
  }

  // Called on shutdown: an idle connection closes now, a busy one after its answer.
  void shut_down() {
    {
      // shut_down is called from the stopping thread, so upgraded_ and realtime_ are read under
      // the mutex. Once upgraded, the stream belongs to the realtime handle, which does the
      // shutting down instead.
      std::lock_guard lock(realtime_mutex_);
      if (upgraded_) {
        if (auto realtime = realtime_.lock()) realtime->shut_down();
        return;
      }
    }
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      self->closing_ = true;
      // Only a connection waiting for its next request is cancelled. A busy one finishes its
      // answer, and read_next then sees closing_ and closes.
      if (self->waiting_for_request_) beast::get_lowest_layer(self->stream_).cancel();
    });
  }

 private:
  void on_run() {
    // The TLS handshake gets 15 seconds.
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(15));
    stream_.async_handshake(ssl::stream_base::server,
                            beast::bind_front_handler(&Session::on_handshake, shared_from_this()));
  }

  void on_handshake(beast::error_code ec) {
    // On a failed handshake no further operation starts, so the session is freed when this handler
    // returns.
    if (ec) return;
    read_next();
  }

  void read_next() {
    if (closing_) return close();
    // A fresh parser for each request, since a Beast parser handles one message. It starts with
    // the largest body limit; on_header narrows it once the head is known.
    parser_.emplace();
    parser_->body_limit(settings_.options->max_body_bytes);
    parser_->header_limit(32 * 1024);
    beast::get_lowest_layer(stream_).expires_after(settings_.idle_timeout);
    waiting_for_request_ = true;
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             beast::bind_front_handler(&Session::on_header, shared_from_this()));
  }

  // The head is in: the body may be as large as the caller's standing allows.
  void on_header(beast::error_code ec, std::size_t) {
    // Set back here and in on_read, so shut_down cancels only while the connection is idle.
    waiting_for_request_ = false;
    if (ec) return on_read(ec, 0);
    std::uint64_t limit = body_limit_for(parser_->get());
    auto declared = parser_->content_length();
    // A declared length above the limit is refused before any of the body is read.
    if (declared && *declared > limit) return send_error(413, "PAYLOAD_TOO_LARGE", AfterError::DrainThenClose);
    parser_->body_limit(limit);
    // The whole body gets 60 seconds, separate from the idle timeout.
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(60));
    bhttp::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::on_read, shared_from_this()));
  }

  std::uint64_t body_limit_for(const bhttp::request<bhttp::string_body>& head) const {
    const ServerOptions& options = *settings_.options;
    auto declared = parser_->content_length();
    // Small means a declared length within the anonymous limit, or no length and no chunking,
    // which means no body. Small requests skip the session check and get the full limit.
    bool small = declared ? *declared <= options.anonymous_body_bytes : !parser_->chunked();
    if (small || !options.is_signed_in) return options.max_body_bytes;
    Request request = request_of(head);
    try {
      // Only a signed-in caller gets max_body_bytes. If anonymous_body_bytes were 64 KiB, a
      // signed-out caller declaring 5 MB would get the 64 KiB limit and a 413 from on_header.
      return options.is_signed_in(request) ? options.max_body_bytes : options.anonymous_body_bytes;
    } catch (const std::exception& error) {
      std::cerr << "crm-api: session check: " << error.what() << std::endl;
      // A failing session check falls back to the anonymous limit instead of failing the request.
      return options.anonymous_body_bytes;
    }
  }

  // The head of a request as the handlers see it (no body).
  Request request_of(const bhttp::request<bhttp::string_body>& raw) const {
    Request request;
    request.method = method_from_text(std::string_view(raw.method_string().data(), raw.method_string().size()));
    std::string_view target(raw.target().data(), raw.target().size());
    std::size_t question = target.find('?');
    // Splits at the first '?': "/a?b=1?c" gives path "/a" and query "b=1?c".
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
    request.headers.reserve(8);
    for (const auto& field : raw) {
      std::string name(field.name_string().data(), field.name_string().size());
      // Names are lower-cased to keep Request's rule for header names; repeated headers are kept
      // in order.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      request.headers.emplace_back(std::move(name), std::string(field.value().data(), field.value().size()));
    }
    request.remote_address = remote_address_;
    return request;
  }

  void on_read(beast::error_code ec, std::size_t) {
    waiting_for_request_ = false;
    // The client closed, shut_down cancelled the read, or a deadline passed: close without
    // answering.
    if (ec == bhttp::error::end_of_stream || ec == asio::error::operation_aborted || ec == beast::error::timeout) {
      return close();
    }
    if (ec == bhttp::error::body_limit) {
      return send_error(413, "PAYLOAD_TOO_LARGE", AfterError::DrainThenClose);
    }
    if (ec == bhttp::error::header_limit) {
      return send_error(431, "HEADERS_TOO_LARGE", AfterError::DrainThenClose);
    }
    if (ec) {
      // Any other error of Beast's HTTP parser category, a malformed request, answers 400
      // BAD_REQUEST; other failures, such as TLS or socket errors, just close.
      if (ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category()) return send_error(400, "BAD_REQUEST");
      return close();
    }
    handle(parser_->release());
  }

  // After refusing a request whose body is still arriving, the client may still be sending: read and
  // drop that rest for a bounded time so that it gets to read the answer instead of a reset.
  enum class AfterError { Close, DrainThenClose };

  void send_error(int status, std::string_view code, AfterError after = AfterError::Close) {
    bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(status), 11};
    Response body = error_reply(status, code);
    res.set(bhttp::field::content_type, body.content_type);
    res.set("X-Content-Type-Options", "nosniff");
    res.body() = std::move(body.body);
    res.keep_alive(false);
    res.prepare_payload();
    // A plain refusal closes right after the write.
    if (after == AfterError::Close) return write(bhttp::message_generator(std::move(res)), false);
    // The write and the drain that follows replace the 60-second body deadline still running from
    // on_header.
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(60));
    beast::async_write(stream_, bhttp::message_generator(std::move(res)),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (ec) return self->close();
                         self->drain_then_close();
                       });
  }

  void drain_then_close() {
    // Reads at most 64 MiB in 16 KiB pieces, at least 4096 reads, and each read gets 2 seconds, so
    // a silent client ends the drain quickly.
    static constexpr std::size_t kDrainLimit = 64 * 1024 * 1024;
    if (drained_ >= kDrainLimit) return close();
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(2));
    stream_.async_read_some(asio::buffer(drain_buffer_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->close();
                              self->drained_ += n;
                              self->drain_then_close();
                            });
  }

  void handle(bhttp::request<bhttp::string_body>&& raw) {
    Request request = request_of(raw);
    // The realtime path is taken before the body is moved out and before the path and origin
    // checks, which upgrade makes itself. Without a realtime endpoint the path goes through normal
    // dispatch.
    if (request.path == kRealtimePath && settings_.router->realtime()) return upgrade(std::move(raw), std::move(request));
    request.body = std::move(raw.body());

    Response response;
    // Rejects targets not starting with '/', such as "*" or an absolute URL.
    if (request.path.empty() || request.path.front() != '/') {
      response = error_reply(400, "BAD_REQUEST");
    } else if (auto refused = settings_.origins->refusal(request)) {
      response = std::move(*refused);
    } else {
      try {
        response = settings_.router->dispatch(request);
      } catch (const store::UnavailableError& error) {
        std::cerr << "crm-api: " << request.path << ": " << error.what() << std::endl;
        response = database_unavailable();
      } catch (const std::exception& error) {
        std::cerr << "crm-api: " << request.path << ": " << error.what() << std::endl;
        response = internal_error();
      }
    }
    // Keep-alive also ends once this session or the whole server is stopping.
    bool keep_alive = raw.keep_alive() && !closing_ && !settings_.stopping->load();
    bool head = request.method == Method::Head;
    write(build(std::move(response), head, keep_alive), keep_alive);
  }

  // The realtime endpoint takes the connection over; refusals are plain HTTP answers.
  void upgrade(bhttp::request<bhttp::string_body>&& raw, Request request) {
    const RealtimeEndpoint& endpoint = *settings_.router->realtime();
    std::optional<Response> refused;
    // Checks run in order: a genuine upgrade, then the origin, then the endpoint's own refusal;
    // the first refusal found is the one answered.
    if (!boost::beast::websocket::is_upgrade(raw)) {
      refused = error_reply(400, "WEBSOCKET_ONLY");
    } else if (auto foreign = settings_.origins->upgrade_refusal(request)) {
      refused = std::move(foreign);
    } else {
      refused = endpoint.refusal(request);
    }
    // A refusal is written with keep-alive off, so the connection closes after it.
    if (refused) return write(build(std::move(*refused), false, false), false);
    std::lock_guard lock(realtime_mutex_);
    // Set under the lock together with realtime_, so shut_down never sees an upgraded session
    // without its handle. After the move, stream_ is no longer used by this session.
    upgraded_ = true;
    realtime_ = start_realtime(std::move(stream_), std::move(raw), std::move(request), endpoint, shared_from_this());
  }

  bhttp::message_generator build(Response response, bool head, bool keep_alive) {
    auto fill = [&](auto& res) {
      res.set(bhttp::field::content_type, response.content_type);
      res.set("X-Content-Type-Options", "nosniff");
      bool own_cache_control = false;
      for (const auto& [name, value] : response.headers) {
        // insert rather than set, so a handler may send a header more than once.
        res.insert(name, value);
        if (beast::iequals(name, "Cache-Control")) own_cache_control = true;
      }
      // Answers are not cached unless the handler chose its own Cache-Control.
      if (!own_cache_control) res.set(bhttp::field::cache_control, "no-store");
      res.keep_alive(keep_alive);
    };
    if (response.file) {
      bhttp::file_body::value_type file;
      beast::error_code ec;
      file.open(response.file->c_str(), beast::file_mode::scan, ec);
      if (!ec) {
        // The length comes from the opened file, so HEAD reports it without sending the body.
        std::uint64_t size = file.size();
        bhttp::response<bhttp::file_body> res{static_cast<bhttp::status>(response.status), 11};
        fill(res);
        res.content_length(size);
        if (!head) res.body() = std::move(file);
        return bhttp::message_generator(std::move(res));
      }
      // A file that cannot be opened becomes a whole new 404 NOT_FOUND reply; the handler's status
      // and headers are dropped.
      response = error_reply(404, "NOT_FOUND");
    }
    bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(response.status), 11};
    fill(res);
    // 204 and 304 answers carry no Content-Length.
    if (response.status != 204 && response.status != 304) res.content_length(response.body.size());
    if (!head) res.body() = std::move(response.body);
    return bhttp::message_generator(std::move(res));
  }

  void write(bhttp::message_generator&& message, bool keep_alive) {
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(60));
    beast::async_write(stream_, std::move(message),
                       [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
                         // On a failed write nothing more starts and the session ends when its
                         // last handler returns.
                         if (ec) return;
                         if (!keep_alive) return self->close();
                         self->read_next();
                       });
  }

  void close() {
    // Guards against a second close; both the drain and the read errors can reach here.
    if (closed_) return;
    closed_ = true;
    // The TLS close exchange gets 5 seconds; the TCP shutdown runs whatever its outcome.
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) {
      beast::error_code ignored;
      beast::get_lowest_layer(self->stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    });
  }

  beast::ssl_stream<beast::tcp_stream> stream_;
  SessionSettings settings_;
  beast::flat_buffer buffer_;
  // Receives drained bytes, which are thrown away.
  std::array<char, 16384> drain_buffer_{};
  std::size_t drained_ = 0;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::string remote_address_;
  // Destroyed with the session, which frees its connection count.
  ConnectionLimiter::Slot slot_;
  std::list<std::weak_ptr<Session>>::iterator registry_entry_;
  bool registered_ = false;
  // Guards upgraded_ and realtime_, which shut_down reads from another thread; the flags below are
  // used only on the strand.
  std::mutex realtime_mutex_;
  bool upgraded_ = false;
  std::weak_ptr<RealtimeHandle> realtime_;
  bool waiting_for_request_ = false;
  bool closing_ = false;
  bool closed_ = false;
};

}  // namespace

class Server::Impl {
 public:
  // origins_ and connections_ read options_ after it was moved in; this works because options_ is
  // declared before them.
  Impl(ServerOptions options, const Router& router)
      : options_(std::move(options)),
        router_(router),
        origins_(options_.web_origins),
        connections_(options_.max_connections, options_.max_connections_per_address),
        ioc_(options_.threads),
        ssl_(ssl::context::tls_server),
        acceptor_(asio::make_strand(ioc_)),
        accept_retry_(acceptor_.get_executor()),
        signals_(ioc_) {}

  kcrm::Result<void> start() {
    beast::error_code ec;
    // TLS 1.2 or newer only.
    ssl_.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                     ec);
    ssl_.use_certificate_chain_file(options_.cert_file, ec);
    if (ec) return kcrm::fail("cannot load the certificate " + options_.cert_file + ": " + ec.message());
    ssl_.use_private_key_file(options_.key_file, ssl::context::pem, ec);
    if (ec) return kcrm::fail("cannot load the private key " + options_.key_file + ": " + ec.message());

    auto address = asio::ip::make_address(options_.address, ec);
    if (ec) return kcrm::fail("invalid listen address " + options_.address);
    tcp::endpoint endpoint(address, options_.port);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return kcrm::fail("cannot listen on " + options_.address + ":" + std::to_string(options_.port) + ": " +
                              ec.message());
    // Read back from the socket, so a configured port of 0 reports the port actually assigned.
    port_ = acceptor_.local_endpoint().port();

    signals_.add(SIGINT);
    signals_.add(SIGTERM);
    // A signal only wakes wait_for_signal; the caller is the one that stops the server.
    signals_.async_wait([this](beast::error_code wait_ec, int) {
      if (wait_ec) return;
      {
        std::lock_guard lock(signal_mutex_);
        signalled_ = true;
      }
      signal_cv_.notify_all();
    });

    // The first accept is queued before any thread runs the loop; at least one thread is started
    // even when threads is zero or negative.
    accept();
    int threads = std::max(1, options_.threads);
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this] { ioc_.run(); });
    }
    return {};
  }

  std::uint16_t port() const { return port_; }

  void wait_for_signal() {
    std::unique_lock lock(signal_mutex_);
    // Returns after SIGINT or SIGTERM, or once stop() has finished.
    signal_cv_.wait(lock, [this] { return signalled_; });
  }

  void stop() {
    // Returns at once when stopped already or never started.
    if (threads_.empty()) return;
    stopping_ = true;
    // The acceptor is closed on its own strand, and the signal wait is cancelled, so neither keeps
    // run() busy.
    asio::post(acceptor_.get_executor(), [this] {
      beast::error_code ignored;
      acceptor_.close(ignored);
      accept_retry_.cancel();
    });
    asio::post(ioc_, [this] { signals_.cancel(); });
    for (auto& session : registry_.snapshot()) session->shut_down();
    // Connections that do not finish in time are cut.
    auto deadline = std::make_shared<asio::steady_timer>(ioc_, std::chrono::seconds(10));
    // If the deadline expires, the loop stops with sessions still open; a cancelled deadline does
    // nothing.
    deadline->async_wait([this, deadline](beast::error_code ec) {
      if (!ec) ioc_.stop();
    });
    std::thread waiter([this, deadline] {
      // Once every session is gone only the deadline is left; cancel it so run() returns.
      // After the deadline has stopped the loop, cut sessions stay registered: stop waiting.
      while (!ioc_.stopped() && !registry_.snapshot().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      asio::post(ioc_, [deadline] { deadline->cancel(); });
    });
    // run() returns once the deadline is cancelled and no session work is left, or once the
    // deadline has stopped the loop.
    for (auto& thread : threads_) thread.join();
    waiter.join();
    threads_.clear();
    {
      std::lock_guard lock(signal_mutex_);
      // Releases anyone still blocked in wait_for_signal.
      signalled_ = true;
    }
    signal_cv_.notify_all();
  }

 private:
  void accept() {
    // Each connection gets its own strand, which its Session then uses for every operation.
    acceptor_.async_accept(asio::make_strand(ioc_), [this](beast::error_code ec, tcp::socket socket) {
      if (ec) {
        // These errors mean the acceptor was closed by stop(), so accepting simply ends.
        if (ec == asio::error::operation_aborted || !acceptor_.is_open() || stopping_) return;
        return retry_accept_later(ec);
      }
      // A success resets the back-off, so the next failure is logged again.
      accept_delay_ = std::chrono::milliseconds(0);
      if (!stopping_) start_session(std::move(socket));
      if (!stopping_) accept();
    });
  }

  // Out of descriptors (or another failure of accept itself): waiting, growing up to a second, instead
  // of retrying at once, which would spin while the condition lasts.
  void retry_accept_later(beast::error_code ec) {
    ++accept_failures_;
    if (accept_delay_.count() == 0) std::cerr << "crm-api: accept failed: " << ec.message() << std::endl;
    // Starting from 0, the delay runs 10, 20, 40 up to 640 ms, then stays at 1000 ms; only the
    // first failure in a row is logged, while accept_failures_ counts each one.
    accept_delay_ = std::clamp(accept_delay_ * 2, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
    accept_retry_.expires_after(accept_delay_);
    accept_retry_.async_wait([this](beast::error_code wait_ec) {
      if (!wait_ec && !stopping_) accept();
    });
  }

  void start_session(tcp::socket socket) {
    beast::error_code ec;
    auto endpoint = socket.remote_endpoint(ec);
    // The peer may already be gone; the socket is then dropped.
    if (ec) return;
    std::string address = endpoint.address().to_string();
    auto slot = connections_.admit(address);
    if (!slot) return;  // the socket closes here
    // Small answers go out without waiting to be merged into larger TCP segments.
    socket.set_option(tcp::no_delay(true), ec);
    SessionSettings settings{&router_, &options_, &origins_, std::chrono::seconds(options_.idle_timeout_seconds),
                             &registry_, &stopping_};
    // The session keeps itself alive through the shared_ptrs its pending handlers hold.
    std::make_shared<Session>(std::move(socket), ssl_, settings, std::move(address), std::move(*slot))->run();
  }

 public:
  std::uint64_t accept_failures() const { return accept_failures_; }

 private:

  ServerOptions options_;
  const Router& router_;
  OriginPolicy origins_;
  ConnectionLimiter connections_;
  // Before the loop: sessions cut by the stop deadline are destroyed with the loop's queued handlers,
  // and they leave the registry and the limiter as they go.
  SessionRegistry registry_;
  asio::io_context ioc_;
  ssl::context ssl_;
  tcp::acceptor acceptor_;
  asio::steady_timer accept_retry_;
  std::chrono::milliseconds accept_delay_{0};
  std::atomic<std::uint64_t> accept_failures_{0};
  asio::signal_set signals_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
  std::uint16_t port_ = 0;
  std::mutex signal_mutex_;
  std::condition_variable signal_cv_;
  bool signalled_ = false;
};

Server::Server(ServerOptions options, const Router& router)
    : impl_(std::make_unique<Impl>(std::move(options), router)) {}

// Destruction stops the server and joins its threads, so it can block for up to the ten-second
// deadline.
Server::~Server() { impl_->stop(); }

kcrm::Result<void> Server::start() { return impl_->start(); }

std::uint16_t Server::port() const { return impl_->port(); }

std::uint64_t Server::accept_failures() const { return impl_->accept_failures(); }

void Server::wait_for_signal() { impl_->wait_for_signal(); }

void Server::stop() { impl_->stop(); }

}  // namespace crmapi::http
