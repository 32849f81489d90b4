// Engine.IO v4 and Socket.IO v5 as spoken over WebSocket by socket.io-client 4.x: frames are
// "<engine type><socket type>[/namespace,][ack id][JSON]", for instance "42/support,[\"name\",{}]".
#include "http/socketio.h"

#include <cctype>
#include <iostream>

#include "core/crypto.h"
#include "http/json_body.h"

namespace crmapi::http {

namespace {

using nlohmann::json;

// Engine.IO packet types.
constexpr char kEngineOpen = '0';
constexpr char kEngineClose = '1';
constexpr char kEnginePing = '2';
constexpr char kEnginePong = '3';
constexpr char kEngineMessage = '4';
// Type '5' (upgrade) has no constant: the open packet offers no upgrades, so receive closes the
// link on it like any unknown type.
constexpr char kEngineNoop = '6';

// Socket.IO packet types.
constexpr char kConnect = '0';
constexpr char kDisconnect = '1';
constexpr char kEvent = '2';
// Ack ('3') and binary types have no constant; receive_socket_packet closes the link on them.
constexpr char kConnectError = '4';

// The root namespace carries no prefix on the wire; "/support" becomes "/support,".
std::string nsp_prefix(std::string_view nsp) { return nsp == "/" ? std::string() : std::string(nsp) + ","; }

// Builds an Engine.IO message: kEvent, "/support", "[\"a\",1]" gives "42/support,[\"a\",1]". The
// reserve adds room for the two type characters and the comma.
std::shared_ptr<const std::string> frame(char socket_type, std::string_view nsp, std::string_view data) {
  std::string text;
  text.reserve(nsp.size() + data.size() + 4);
  text += kEngineMessage;
  text += socket_type;
  text += nsp_prefix(nsp);
  text += data;
  return std::make_shared<const std::string>(std::move(text));
}

// Compact output with non-ASCII kept as UTF-8; invalid UTF-8 is replaced with U+FFFD instead of
// throwing.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

// The name is dumped as a JSON string so quotes and backslashes get escaped. payload_json is
// inserted verbatim and must already be JSON text: at "/", name "msg" with payload "{}" gives
// "42[\"msg\",{}]".
std::shared_ptr<const std::string> event_frame_raw(std::string_view nsp, std::string_view name,
                                                   std::string_view payload_json) {
  std::string data = "[" + dump(json(std::string(name))) + ",";
  data.reserve(data.size() + payload_json.size() + 1);
  data += payload_json;
  data += ']';
  return frame(kEvent, nsp, data);
}

std::shared_ptr<const std::string> event_frame(std::string_view nsp, std::string_view name, const json& payload) {
  return event_frame_raw(nsp, name, dump(payload));
}

SocketIoSocket::SocketIoSocket(std::string id, std::string nsp, std::shared_ptr<RealtimeLink> link, Request handshake)
    : id_(std::move(id)), nsp_(std::move(nsp)), link_(std::move(link)), handshake_(std::move(handshake)) {}

void SocketIoSocket::emit(std::string_view name, const json& payload) const { send(event_frame(nsp_, name, payload)); }

// Frames for a socket that has disconnected are dropped without error.
void SocketIoSocket::send(std::shared_ptr<const std::string> frame) const {
  if (connected()) link_->send_text(std::move(frame));
}

bool SocketIoSocket::connected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

// namespaces_ is kept by reference, so the map it refers to must outlive this connection. sid_ is
// a fresh token distinct from every namespace socket id.
EngineConnection::EngineConnection(std::shared_ptr<RealtimeLink> link, Request handshake, const EngineTiming& timing,
                                   const std::map<std::string, std::shared_ptr<SocketIoNamespace>, std::less<>>& namespaces)
    : link_(std::move(link)),
      handshake_(std::move(handshake)),
      timing_(timing),
      namespaces_(namespaces),
      sid_(core::new_session_token()) {}

// Upgrades are empty because only WebSocket is spoken, and the timings go out in milliseconds.
void EngineConnection::start() {
  json open = {{"sid", sid_},
               {"upgrades", json::array()},
               {"pingInterval", timing_.ping_interval.count()},
               {"pingTimeout", timing_.ping_timeout.count()},
               {"maxPayload", timing_.max_payload}};
  link_->send_text(std::make_shared<const std::string>(std::string(1, kEngineOpen) + dump(open)));
}

// Clears pong_seen_ before sending "2", so answered() turns true again only when a '3' arrives.
// Because pong_seen_ starts true, a check made before any ping passes.
void EngineConnection::ping() {
  pong_seen_ = false;
  link_->send_text(std::make_shared<const std::string>(1, kEnginePing));
}

// An empty frame, a close ('1') or any unknown type closes the link. A client ping is echoed with
// its data, so "2probe" is answered with "3probe".
void EngineConnection::receive(std::string_view text) {
  if (text.empty()) return link_->close();
  switch (text.front()) {
    case kEnginePong:
      pong_seen_ = true;
      return;
    case kEnginePing:  // a client probe: answer it
      link_->send_text(std::make_shared<const std::string>(std::string(1, kEnginePong) + std::string(text.substr(1))));
      return;
    case kEngineMessage:
      return receive_socket_packet(text.substr(1));
    case kEngineNoop:
      return;
    case kEngineClose:
    default:
      return link_->close();
  }
}

// For example, "2/support,7[\"x\"]" gives type '2', namespace "/support", ack id 7 dropped and
// rest "[\"x\"]". Without a leading '/' the namespace is "/". With a '/' but no comma, all of rest
// is the namespace and the data is empty.
void EngineConnection::receive_socket_packet(std::string_view packet) {
  if (packet.empty()) return link_->close();
  char type = packet.front();
  std::string_view rest = packet.substr(1);
  std::string nsp = "/";
  if (!rest.empty() && rest.front() == '/') {
    std::size_t comma = rest.find(',');
    nsp = std::string(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  while (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);  // ack id

  // Connect is handled before the socket lookup because it creates the socket.
  if (type == kConnect) return connect_namespace(nsp, rest);
  auto found = sockets_.find(nsp);
  if (found == sockets_.end()) return;  // not connected to that namespace: ignored
  std::shared_ptr<SocketIoSocket> socket = found->second;
  // Every key in sockets_ was found in namespaces_ by connect_namespace, so this lookup finds it.
  auto handler = namespaces_.find(nsp)->second;
  // The socket is removed and marked disconnected under its mutex before the handler runs, so
  // emits from other threads stop first.
  if (type == kDisconnect) {
    sockets_.erase(found);
    {
      std::lock_guard lock(socket->mutex_);
      socket->connected_ = false;
    }
    handler->on_disconnect(socket);
    return;
  }
  if (type != kEvent) return link_->close();  // binary packets and acks are not spoken here
  auto data = parse_json_bounded(rest);
  // An event must be a JSON array whose first element is a string name. The payload is the second
  // element, or null; further arguments are ignored.
  if (!data || !data->is_array() || data->empty() || !(*data)[0].is_string()) return link_->close();
  json payload = data->size() > 1 ? (*data)[1] : json(nullptr);
  // A throwing handler is logged and the connection stays open.
  try {
    handler->on_event(socket, (*data)[0].get<std::string>(), payload);
  } catch (const std::exception& error) {
    std::cerr << "crm-api: realtime " << nsp << ": " << error.what() << std::endl;
  }
}

// An unknown namespace is answered with connect_error and the link stays open. Auth data must be a
// JSON object when present, or the link closes.
void EngineConnection::connect_namespace(const std::string& nsp, std::string_view data) {
  auto handler = namespaces_.find(nsp);
  if (handler == namespaces_.end()) {
    link_->send_text(frame(kConnectError, nsp, dump(json{{"message", "Invalid namespace"}})));
    return;
  }
  json auth = json::object();
  if (!data.empty()) {
    auto parsed = parse_json_bounded(data);
    if (!parsed || !parsed->is_object()) return link_->close();
    auth = std::move(*parsed);
  }
  auto socket = std::make_shared<SocketIoSocket>(core::new_session_token(), nsp, link_, handshake_);
  std::optional<std::string> refused;
  try {
    // on_connect refuses by returning a message, and an exception refuses with "SERVER_ERROR".
    // Either way nothing is stored in sockets_.
    refused = handler->second->on_connect(*socket, auth);
  } catch (const std::exception& error) {
    std::cerr << "crm-api: realtime " << nsp << " connect: " << error.what() << std::endl;
    refused = "SERVER_ERROR";
  }
  if (refused) {
    link_->send_text(frame(kConnectError, nsp, dump(json{{"message", *refused}})));
    return;
  }
  // Connecting again to the same namespace first disconnects the earlier socket and tells its
  // handler, so each namespace holds at most one socket per connection.
  if (auto old = sockets_.find(nsp); old != sockets_.end()) {
    {
      std::lock_guard lock(old->second->mutex_);
      old->second->connected_ = false;
    }
    handler->second->on_disconnect(old->second);
  }
  sockets_[nsp] = socket;
  // The connect ack carries the namespace socket's own id, not the Engine.IO sid.
  link_->send_text(frame(kConnect, nsp, dump(json{{"sid", socket->id()}})));
}

void EngineConnection::closed() {
  // Moving the map out before the handlers run leaves sockets_ empty while they execute. The clear
  // guarantees this, since a moved-from map's contents are unspecified.
  auto sockets = std::move(sockets_);
  sockets_.clear();
  for (auto& [nsp, socket] : sockets) {
    {
      std::lock_guard lock(socket->mutex_);
      socket->connected_ = false;
    }
    namespaces_.find(nsp)->second->on_disconnect(socket);
  }
}

// Both query parameters must match exactly, or the upgrade is answered 400 with a code naming the
// first mismatch.
std::optional<Response> RealtimeEndpoint::refusal(const Request& request) const {
  if (request.query_param("EIO") != "4") return error_reply(400, "UNSUPPORTED_PROTOCOL_VERSION");
  if (request.query_param("transport") != "websocket") return error_reply(400, "WEBSOCKET_ONLY");
  return std::nullopt;
}

// Each connection gets a copy of the timing but shares this endpoint's namespace map by reference.
std::unique_ptr<EngineConnection> RealtimeEndpoint::open(std::shared_ptr<RealtimeLink> link, Request handshake) const {
  return std::make_unique<EngineConnection>(std::move(link), std::move(handshake), timing_, namespaces_);
}

}  // namespace crmapi::http
