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

namespace crmapi::api::support {

inline constexpr std::string_view kNamespace = "/support";
inline constexpr std::string_view kThreadsEvent = "support:threads";
inline constexpr std::string_view kThreadChangedEvent = "support:thread-changed";
inline constexpr std::string_view kOwnThreadEvent = "support:thread";

// One-use realtime tickets of administrators, kept in this process only as hashes.
class TicketBook {
 public:
  explicit TicketBook(std::chrono::seconds lifetime) : lifetime_(lifetime) {}
  std::chrono::seconds lifetime() const { return lifetime_; }
  // A new ticket for the user.
  std::string issue(const std::string& user_id);
  // The user of a ticket that was issued, is unused and has not expired; the ticket is spent.
  std::optional<std::string> redeem(std::string_view ticket);

 private:
  struct Entry {
    std::string user_id;
    std::chrono::steady_clock::time_point expires;
  };
  std::chrono::seconds lifetime_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;  // by ticket hash
};

// Who listens on the support channel, and what each hears. An administrator gets the complete thread
// list when joining (`support:threads`) and then, after every change, the changed thread alone
// (`support:thread-changed`); a thread's own writers get that thread (`support:thread`).
//
// Joins and changes are queued and handled in order on the feed's own thread: each payload is read
// and serialised once there, and one immutable frame is shared by every socket that receives it.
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

  store::Database& db_;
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
  std::thread worker_;  // last: started once everything above exists
};

// The owner key of a thread ("user:<id>" or "guest:<key hash>"), or nothing.
std::optional<std::string> thread_owner(store::Connection& db, const std::string& thread_id);

// What the support area shares between its routes and its realtime channel.
struct SupportDesk {
  SupportDesk(store::Database& db, MessageLimits limits = {}) : feed(db), limiter(limits) {}
  TicketBook tickets{std::chrono::seconds(60)};
  SupportFeed feed;
  MessageLimiter limiter;
};

}  // namespace crmapi::api::support
