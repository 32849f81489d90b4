#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "store/db.h"

namespace crmapi::store {

// Sends `payload` to every listener of `channel` on the PostgreSQL database of `connection` (inside a
// transaction: when it commits). Payloads are short texts (under 8000 bytes).
inline void notify(Connection& connection, std::string_view channel, std::string_view payload) {
  connection.prepare("SELECT pg_notify(?1, ?2)").bind(1, channel).bind(2, payload).run();
}

// A PostgreSQL connection of its own that listens on one channel and hands every payload, in the
// order sent, to `deliver` on the listener's own thread. When the server goes away it reconnects,
// waiting a little longer each time, and then calls `resync`: what was sent meanwhile is lost.
// Construction returns once the first LISTEN holds (or the first attempt failed), so a notification
// sent after it is heard.
class NotificationListener {
 public:
  using Deliver = std::function<void(const std::string& payload)>;
  using Resync = std::function<void()>;
  NotificationListener(std::string conninfo, std::string channel, Deliver deliver, Resync resync);
  NotificationListener(const NotificationListener&) = delete;
  NotificationListener& operator=(const NotificationListener&) = delete;
  // Stops listening and waits for the thread; no callback runs after it.
  ~NotificationListener();

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace crmapi::store
