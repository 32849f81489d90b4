#pragma once

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/context.h"
#include "api/support_desk.h"
#include "api/support_realtime.h"
#include "http/socketio.h"
#include "tests/test_server.h"

namespace crmapi::testing {

// Every "support:<name>" event payload among the frames, in order.
inline std::vector<nlohmann::json> events(const std::vector<std::string>& frames, const std::string& name) {
  std::vector<nlohmann::json> found;
  std::string prefix = "42/support,";
  for (const std::string& frame : frames) {
    if (!frame.starts_with(prefix)) continue;
    nlohmann::json data = nlohmann::json::parse(frame.substr(prefix.size()));
    if (data[0] == name) found.push_back(data[1]);
  }
  return found;
}

// The payload of the last "support:<name>" event among the frames, or a discarded value.
inline nlohmann::json last_event(const std::vector<std::string>& frames, const std::string& name) {
  auto found = events(frames, name);
  return found.empty() ? nlohmann::json(nlohmann::json::value_t::discarded) : found.back();
}

inline std::string message_frame(const std::string& text) {
  return "42/support,[\"support:message\"," + nlohmann::json{{"text", text}}.dump() + "]";
}

// The realtime namespace over a recording link: the protocol and the namespace's rules without the network.
class RecordingLink : public http::RealtimeLink {
 public:
  void send_text(std::shared_ptr<const std::string> frame) override {
    std::lock_guard lock(mutex_);
    frames_.push_back(*frame);
    arrived_.notify_all();
  }
  void close() override { closed_ = true; }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(frames_, {});
  }
  // Waits until a frame has arrived (or the timeout passed) and takes what there is.
  std::vector<std::string> take_when_any(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, timeout, [&] { return !frames_.empty(); });
    return std::exchange(frames_, {});
  }
  bool closed() const { return closed_; }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> frames_;
  bool closed_ = false;
};

// One server's support desk and realtime namespace over a database (the shared world's by default).
struct RealtimeFixture {
  store::Database& db;
  std::string admin_phone;
  api::ApiContext ctx;
  std::shared_ptr<api::support::SupportDesk> desk;
  http::RealtimeEndpoint endpoint{};

  explicit RealtimeFixture(api::support::MessageLimits limits = {})
      : RealtimeFixture(World::get().db(), World::get().demo().admin.phone, limits) {}
  RealtimeFixture(store::Database& database, std::string admin, api::support::MessageLimits limits = {})
      : db(database), admin_phone(std::move(admin)), ctx(database, World::get().settings()),
        desk(std::make_shared<api::support::SupportDesk>(database, limits)) {
    endpoint.add_namespace("/support", api::support::make_support_namespace(ctx, desk));
  }

  struct Peer {
    std::shared_ptr<RecordingLink> link = std::make_shared<RecordingLink>();
    std::unique_ptr<http::EngineConnection> engine;
    // Feeds frames to the server and returns what came back once the feed has sent everything queued.
    std::vector<std::string> exchange(api::support::SupportDesk& desk, std::initializer_list<std::string> frames) {
      for (const std::string& frame : frames) engine->receive(frame);
      desk.feed.flush();
      return link->take();
    }
  };
  Peer connect(http::Request handshake = {}) {
    Peer peer;
    peer.engine = endpoint.open(peer.link, std::move(handshake));
    peer.engine->start();
    return peer;
  }
  // An administrator's socket that joined the feed, with the list it received.
  std::pair<Peer, nlohmann::json> admin() {
    std::string admin_id = scalar_text(db, "SELECT id FROM users WHERE phone = ?1", admin_phone);
    Peer peer = connect();
    auto frames = peer.exchange(*desk, {"40/support,{\"ticket\":\"" + desk->tickets.issue(admin_id) + "\"}",
                                        "42/support,[\"support:join-admin\",{}]"});
    return {std::move(peer), last_event(frames, "support:threads")};
  }
  // A guest's socket that joined the chat from `address`.
  Peer guest(const std::string& address, const std::string& name) {
    http::Request handshake;
    handshake.remote_address = address;
    Peer peer = connect(std::move(handshake));
    peer.exchange(*desk, {"40/support,", "42/support,[\"support:join\"," + nlohmann::json{{"name", name}}.dump() + "]"});
    return peer;
  }
};

}  // namespace crmapi::testing
