#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/socketio.h"
#include "store/db.h"

namespace crmapi::api::support {

inline constexpr std::string_view kNamespace = "/support";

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

// Who listens on the support channel, and what each hears after a change: every administrator
// the complete thread list, a thread's own writers that thread.
class SupportFeed {
 public:
  void add_admin(const std::shared_ptr<http::SocketIoSocket>& socket);
  // `owner` names the writer: "user:<id>" or "guest:<key hash>".
  void add_writer(const std::string& owner, const std::shared_ptr<http::SocketIoSocket>& socket);
  void remove(const http::SocketIoSocket& socket);

  // Sends the current list to every administrator and the thread to its writers' sockets.
  void publish(store::Connection& db, const std::optional<std::string>& thread_id);
  // The list to one administrator (after joining).
  void send_list(store::Connection& db, const http::SocketIoSocket& socket);

 private:
  std::vector<std::shared_ptr<http::SocketIoSocket>> writers_of(const std::string& owner);

  // Held while a change is read and queued, so every socket receives the lists in the order of changes.
  std::mutex publish_mutex_;
  std::mutex mutex_;
  std::vector<std::weak_ptr<http::SocketIoSocket>> admins_;
  std::unordered_multimap<std::string, std::weak_ptr<http::SocketIoSocket>> writers_;
};

// The owner key of a thread ("user:<id>" or "guest:<key hash>"), or nothing.
std::optional<std::string> thread_owner(store::Connection& db, const std::string& thread_id);

// What the support area shares between its routes and its realtime channel.
struct SupportDesk {
  TicketBook tickets{std::chrono::seconds(60)};
  SupportFeed feed;
};

}  // namespace crmapi::api::support
