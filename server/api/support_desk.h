#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace crmapi::api::support {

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

// What the support area shares between its routes and its realtime channel.
struct SupportDesk {
  TicketBook tickets{std::chrono::seconds(60)};
};

}  // namespace crmapi::api::support
