#pragma once

#include <memory>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "http/message.h"
#include "http/socketio.h"

namespace crmapi::http {

using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

// Takes over a TLS connection whose request asks for a WebSocket upgrade at the realtime endpoint:
// accepts the upgrade and speaks Engine.IO over it until either side closes. `keep_alive` is held
// for as long as the connection lasts. Returns a handle that closes the connection on shutdown.
class RealtimeHandle {
 public:
  virtual ~RealtimeHandle() = default;
  virtual void shut_down() = 0;
};

std::shared_ptr<RealtimeHandle> start_realtime(TlsStream&& stream,
                                                boost::beast::http::request<boost::beast::http::string_body>&& upgrade,
                                                Request handshake, const RealtimeEndpoint& endpoint,
                                                std::shared_ptr<void> keep_alive);

}  // namespace crmapi::http
