#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "http/message.h"

namespace crmapi::http {

// The transport under one realtime connection (a WebSocket). Implementations are thread-safe:
// frames are queued and written in order on the connection's own strand.
class RealtimeLink {
 public:
  virtual ~RealtimeLink() = default;
  virtual void send_text(std::shared_ptr<const std::string> frame) = 0;
  virtual void close() = 0;
};

// A Socket.IO packet for the namespace: "42/ns,[\"name\",payload]" as an Engine.IO message frame.
std::shared_ptr<const std::string> event_frame(std::string_view nsp, std::string_view name,
                                               const nlohmann::json& payload);
// The same with the payload already serialised (large lists are dumped once for every receiver).
std::shared_ptr<const std::string> event_frame_raw(std::string_view nsp, std::string_view name,
                                                   std::string_view payload_json);

// One client's connection to one namespace. Emitting is thread-safe.
class SocketIoSocket {
 public:
  SocketIoSocket(std::string id, std::string nsp, std::shared_ptr<RealtimeLink> link, Request handshake);
  const std::string& id() const { return id_; }
  const std::string& nsp() const { return nsp_; }
  // The HTTP upgrade request (its cookies and headers identify the caller).
  const Request& handshake() const { return handshake_; }
  void emit(std::string_view name, const nlohmann::json& payload) const;
  void send(std::shared_ptr<const std::string> frame) const;
  bool connected() const;

  // What a namespace keeps about the caller (set at connect, read later); guarded by the socket.
  template <typename T>
  void set_state(T state) {
    std::lock_guard lock(mutex_);
    state_ = std::make_shared<T>(std::move(state));
  }
  template <typename T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(mutex_);
    return std::static_pointer_cast<T>(state_);
  }

 private:
  friend class EngineConnection;
  std::string id_;
  std::string nsp_;
  std::shared_ptr<RealtimeLink> link_;
  Request handshake_;
  mutable std::mutex mutex_;
  std::shared_ptr<void> state_;
  bool connected_ = true;
};

// The server side of one namespace ("/support").
class SocketIoNamespace {
 public:
  virtual ~SocketIoNamespace() = default;
  // Nothing accepts the socket; a text refuses it with that message in a connect_error packet.
  virtual std::optional<std::string> on_connect(SocketIoSocket& socket, const nlohmann::json& auth) = 0;
  virtual void on_event(const std::shared_ptr<SocketIoSocket>& socket, const std::string& name,
                        const nlohmann::json& payload) = 0;
  virtual void on_disconnect(const std::shared_ptr<SocketIoSocket>& socket) = 0;
};

struct EngineTiming {
  std::chrono::milliseconds ping_interval{25000};
  std::chrono::milliseconds ping_timeout{20000};  // at most ping_interval
  std::size_t max_payload = 1000000;
};

// The Engine.IO v4 / Socket.IO v5 protocol of one WebSocket connection, apart from the network:
// the transport feeds it text frames and drives its pings.
class EngineConnection {
 public:
  EngineConnection(std::shared_ptr<RealtimeLink> link, Request handshake, const EngineTiming& timing,
                   const std::map<std::string, std::shared_ptr<SocketIoNamespace>, std::less<>>& namespaces);
  EngineConnection(const EngineConnection&) = delete;
  EngineConnection& operator=(const EngineConnection&) = delete;

  // Sends the open packet.
  void start();
  // One text frame from the client.
  void receive(std::string_view frame);
  // Sends a ping; the transport checks `answered` after the ping timeout.
  void ping();
  bool answered() const { return pong_seen_; }
  // The transport is gone: every namespace socket disconnects.
  void closed();

 private:
  void receive_socket_packet(std::string_view packet);
  void connect_namespace(const std::string& nsp, std::string_view data);

  std::shared_ptr<RealtimeLink> link_;
  Request handshake_;
  EngineTiming timing_;
  const std::map<std::string, std::shared_ptr<SocketIoNamespace>, std::less<>>& namespaces_;
  std::string sid_;
  std::map<std::string, std::shared_ptr<SocketIoSocket>, std::less<>> sockets_;
  bool pong_seen_ = true;
};

// The realtime endpoint served at /socket.io/: its namespaces and timing.
class RealtimeEndpoint {
 public:
  explicit RealtimeEndpoint(EngineTiming timing = {}) : timing_(timing) {}
  void add_namespace(std::string nsp, std::shared_ptr<SocketIoNamespace> handler) {
    namespaces_[std::move(nsp)] = std::move(handler);
  }
  // Nothing for a fitting upgrade request (EIO=4, transport=websocket), else the refusal.
  std::optional<Response> refusal(const Request& request) const;
  std::unique_ptr<EngineConnection> open(std::shared_ptr<RealtimeLink> link, Request handshake) const;
  const EngineTiming& timing() const { return timing_; }

 private:
  EngineTiming timing_;
  std::map<std::string, std::shared_ptr<SocketIoNamespace>, std::less<>> namespaces_;
};

inline constexpr std::string_view kRealtimePath = "/socket.io/";

}  // namespace crmapi::http
