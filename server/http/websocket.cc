// The WebSocket transport of the realtime endpoint: one strand per connection, its own write queue
// (a slow reader delays only itself and is dropped when its backlog grows too large), and the
// Engine.IO pings that drop connections whose peer stopped answering.
#include "http/websocket.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <deque>
#include <iostream>

namespace crmapi::http {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

// Frames waiting for a reader beyond this are not kept: the connection is dropped instead.
constexpr std::size_t kMaxQueuedBytes = 64 * 1024 * 1024;

// One upgraded TLS WebSocket. It is both the engine's link for outgoing frames and the handle the
// server uses to shut it down. Every state change runs on the stream's executor. Each pending
// async operation captures a shared_ptr to the session, so it lives until its last handler
// returns.
class RealtimeSession : public RealtimeLink,
                        public RealtimeHandle,
                        public std::enable_shared_from_this<RealtimeSession> {
 public:
  RealtimeSession(TlsStream&& stream, Request handshake, const RealtimeEndpoint& endpoint,
                  std::shared_ptr<void> keep_alive)
      : ws_(std::move(stream)),
        handshake_(std::move(handshake)),
        endpoint_(endpoint),
        ping_timer_(ws_.get_executor()),
        keep_alive_(std::move(keep_alive)) {}

  // Drops the TCP deadline left over from the HTTP phase, since liveness is judged by the ping
  // timer. Beast's idle timeout and keep-alive pings are off for the same reason; only the accept
  // handshake is bounded, at 15 seconds. With auto-fragment off, each queued frame goes out as a
  // single WebSocket frame.
  void run(beast::http::request<beast::http::string_body>&& upgrade) {
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = std::chrono::seconds(15);
    timeout.idle_timeout = websocket::stream_base::none();
    timeout.keep_alive_pings = false;
    ws_.set_option(timeout);
    ws_.read_message_max(endpoint_.timing().max_payload);
    ws_.auto_fragment(false);
    // The upgrade request moves to the heap and is captured by the handler, because async_accept
    // still reads it after run returns.
    auto request = std::make_shared<beast::http::request<beast::http::string_body>>(std::move(upgrade));
    ws_.async_accept(*request, [self = shared_from_this(), request](beast::error_code ec) { self->on_accept(ec); });
  }

  // Hops onto the stream's executor before touching the queue, so callers on other threads are
  // ordered with the write handlers. When the caller is already on that executor, dispatch runs
  // the enqueue inline.
  void send_text(std::shared_ptr<const std::string> frame) override {
    asio::dispatch(ws_.get_executor(), [self = shared_from_this(), frame = std::move(frame)]() mutable {
      self->enqueue(std::move(frame));
    });
  }

  void close() override {
    asio::dispatch(ws_.get_executor(), [self = shared_from_this()] { self->close_gracefully(); });
  }

  // Shutdown is the same graceful close: frames already queued are still written before the close
  // handshake.
  void shut_down() override { close(); }

 private:
  // The engine exists only after a successful accept. A failed handshake finishes without one, so
  // no engine is ever told it closed. Exactly one read is kept outstanding from here on.
  void on_accept(beast::error_code ec) {
    if (ec) return finish();
    engine_ = endpoint_.open(shared_from_this(), handshake_);
    engine_->start();
    schedule_ping(endpoint_.timing().ping_interval);
    read_next();
  }

  void read_next() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    if (ec) return finish();
    // A binary message is not accepted on this link and cuts the connection.
    if (!ws_.got_text()) return drop();
    std::string text = beast::buffers_to_string(buffer_.data());
    // The buffer is emptied before the next read so each message starts from zero. The engine may
    // already have been released by finish, hence the check.
    buffer_.consume(buffer_.size());
    if (engine_) engine_->receive(text);
    read_next();
  }

  // Two-stage cycle on one timer: wait, ping, wait ping_timeout, then check for an answer. The
  // next wait is interval minus timeout, so pings start every ping_interval. For example, interval
  // 25000 ms and timeout 20000 ms give a check 20 s after each ping and the next ping 5 s later. A
  // timeout longer than the interval clamps the gap to 0. The cancel in finish makes either wait
  // end with an error, which stops the cycle.
  void schedule_ping(std::chrono::milliseconds delay) {
    ping_timer_.expires_after(delay);
    ping_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->finished_) return;
      self->engine_->ping();
      self->ping_timer_.expires_after(self->endpoint_.timing().ping_timeout);
      self->ping_timer_.async_wait([self](beast::error_code wait_ec) {
        if (wait_ec || self->finished_) return;
        if (!self->engine_->answered()) return self->drop();
        const EngineTiming& timing = self->endpoint_.timing();
        self->schedule_ping(std::max(timing.ping_interval - timing.ping_timeout, std::chrono::milliseconds(0)));
      });
    });
  }

  // Frames arriving after a close request or after finish are discarded. The byte count includes
  // the frame being written, and passing 64 MiB drops the connection instead of buffering more. A
  // write starts only when none is in flight, since the stream allows one async_write at a time.
  void enqueue(std::shared_ptr<const std::string> frame) {
    if (finished_ || closing_) return;
    queued_bytes_ += frame->size();
    if (queued_bytes_ > kMaxQueuedBytes) return drop();
    queue_.push_back(std::move(frame));
    if (!writing_) write_next();
  }

  void write_next() {
    // When the queue drains with a close pending, the close handshake starts here. This is what
    // makes close wait for frames queued before it.
    if (queue_.empty() || finished_) {
      writing_ = false;
      if (closing_ && !finished_) start_close();
      return;
    }
    writing_ = true;
    ws_.text(true);
    // The frame stays at the queue's front until its write completes, because the buffer points
    // into it.
    ws_.async_write(asio::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      // Popped before the error check so the byte count and the queue stay in step on both paths.
      self->queued_bytes_ -= self->queue_.front()->size();
      self->queue_.pop_front();
      if (ec) return self->drop();
      self->write_next();
    });
  }

  // The close handshake after the frames already queued.
  void close_gracefully() {
    if (finished_ || closing_) return;
    // With a write in flight, the close is left to write_next once the queue empties.
    closing_ = true;
    if (!writing_) start_close();
  }

  void start_close() {
    // The 5-second deadline on the TCP layer bounds a peer that never answers the close. Whatever
    // the outcome, drop then cuts the socket.
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(5));
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) { self->drop(); });
  }

  // Cuts the connection at once; the pending read then fails and finishes the session.
  void drop() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
    finish();
  }

  void finish() {
    // Makes repeated calls harmless: after drop, the failing pending read calls finish again.
    if (finished_) return;
    finished_ = true;
    ping_timer_.cancel();
    if (engine_) engine_->closed();
    // The engine and the namespace sockets hold this session as their link; let them go.
    asio::post(ws_.get_executor(), [self = shared_from_this()] {
      self->engine_.reset();
      self->keep_alive_.reset();
    });
  }

  websocket::stream<TlsStream> ws_;
  Request handshake_;
  // A reference only: the endpoint must outlive every session started from it.
  const RealtimeEndpoint& endpoint_;
  asio::steady_timer ping_timer_;
  // Held for the session's life and released in finish's posted step.
  std::shared_ptr<void> keep_alive_;
  beast::flat_buffer buffer_;
  std::unique_ptr<EngineConnection> engine_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  // Sum of the sizes of frames in queue_, including the one being written; compared against
  // kMaxQueuedBytes.
  std::size_t queued_bytes_ = 0;
  bool writing_ = false;
  bool closing_ = false;
  bool finished_ = false;
};

}  // namespace

// The returned handle and the pending accept handler both keep the session alive. Once finished,
// the session lives only as long as handlers still in flight hold it.
std::shared_ptr<RealtimeHandle> start_realtime(TlsStream&& stream,
                                               beast::http::request<beast::http::string_body>&& upgrade,
                                               Request handshake, const RealtimeEndpoint& endpoint,
                                               std::shared_ptr<void> keep_alive) {
  auto session = std::make_shared<RealtimeSession>(std::move(stream), std::move(handshake), endpoint,
                                                   std::move(keep_alive));
  session->run(std::move(upgrade));
  return session;
}

}  // namespace crmapi::http
