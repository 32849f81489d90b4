#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "api/support_limiter.h"
#include "http/socketio.h"
#include "store/db.h"

namespace crmapi::store {
class NotificationListener;
}

namespace crmapi::api::support {

inline constexpr std::string_view kNamespace = "/support";
inline constexpr std::string_view kThreadsEvent = "support:threads";
inline constexpr std::string_view kThreadChangedEvent = "support:thread-changed";
inline constexpr std::string_view kOwnThreadEvent = "support:thread";

// One-use realtime tickets of administrators, kept in the database as hashes, so a ticket issued by
// one process opens the channel on any other.
class TicketBook {
 public:
  TicketBook(store::Database& db, std::chrono::seconds lifetime) : db_(db), lifetime_(lifetime) {}
  std::chrono::seconds lifetime() const { return lifetime_; }
  // A new ticket for the user.
  std::string issue(const std::string& user_id);
  // The user of a ticket that was issued, is unused and has not expired; the ticket is spent.
  std::optional<std::string> redeem(std::string_view ticket);

 private:
  store::Database& db_;
  std::chrono::seconds lifetime_;
};

// Who listens on the support channel, and what each hears. An administrator gets the complete thread
// list when joining (`support:threads`) and then, after every change, the changed thread alone
// (`support:thread-changed`); a thread's own writers get that thread (`support:thread`).
//
// Joins and changes are queued and handled in order on the feed's own thread: each payload is read
// and serialised once there, and one immutable frame is shared by every socket that receives it.
//
// On PostgreSQL, where several processes may serve one database, each change is also announced on
// the database's support channel, and every feed sends on the changes the others announced; after a
// lost listening connection administrators get the complete list again. On SQLite the feed is
// in-process only.
class SupportFeed {
 public:
  explicit SupportFeed(store::Database& db);
  SupportFeed(const SupportFeed&) = delete;
  SupportFeed& operator=(const SupportFeed&) = delete;
  ~SupportFeed();

  // Subscribes an administrator's socket; it receives the complete list first, then every change.
  void add_admin(const std::shared_ptr<http::SocketIoSocket>& socket);
  // `owner` names the writer: "user:<id>" or "guest:<key hash>".
  void add_writer(const std::string& owner, const std::shared_ptr<http::SocketIoSocket>& socket);
  void remove(const http::SocketIoSocket& socket);

  // The thread changed (its change is committed): administrators and the thread's writers hear of it.
  void publish(const std::string& thread_id);

  // Waits until everything queued so far has been sent.
  void flush();

 private:
  using Job = std::function<void(store::Connection&)>;
  void enqueue(Job job);
  void run();
  void send_list(store::Connection& db, const std::shared_ptr<http::SocketIoSocket>& socket);
  void send_change(store::Connection& db, const std::string& thread_id);
  std::vector<std::shared_ptr<http::SocketIoSocket>> admins();
  std::vector<std::shared_ptr<http::SocketIoSocket>> writers_of(const std::string& owner);
  // A change another process announced ("<origin>:<thread id>").
  void hear(const std::string& announcement);
  void resend_lists(store::Connection& db);

  store::Database& db_;
  const std::string origin_;  // this feed's name in announcements
  // Read and written on the feed's thread only: the list frame while no change has followed it.
  std::shared_ptr<const std::string> list_frame_;

  std::mutex mutex_;  // guards the listeners
  std::vector<std::weak_ptr<http::SocketIoSocket>> admins_;
  std::unordered_multimap<std::string, std::weak_ptr<http::SocketIoSocket>> writers_;

  std::mutex queue_mutex_;  // guards the queue and the counters below
  std::condition_variable queue_changed_;
  std::deque<Job> queue_;
  std::uint64_t queued_ = 0;
  std::uint64_t done_ = 0;
  bool stopping_ = false;
  std::thread worker_;  // started once everything above exists
  std::unique_ptr<store::NotificationListener> listener_;  // PostgreSQL only; stopped first
};

// The owner key of a thread ("user:<id>" or "guest:<key hash>"), or nothing.
std::optional<std::string> thread_owner(store::Connection& db, const std::string& thread_id);

// What the support area shares between its routes and its realtime channel.
struct SupportDesk {
  SupportDesk(store::Database& db, MessageLimits limits = {})
      : tickets(db, std::chrono::seconds(60)), feed(db), limiter(db, limits) {}
  TicketBook tickets;
  SupportFeed feed;
  MessageLimiter limiter;
};

}  // namespace crmapi::api::support
