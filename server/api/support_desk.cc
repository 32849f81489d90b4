#include "api/support_desk.h"

#include "core/crypto.h"

namespace crmapi::api::support {

std::string TicketBook::issue(const std::string& user_id) {
  std::string ticket = core::new_session_token();
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.expires <= now; });
  entries_[core::sha256_hex(ticket)] = Entry{user_id, now + lifetime_};
  return ticket;
}

std::optional<std::string> TicketBook::redeem(std::string_view ticket) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(core::sha256_hex(ticket));
  if (found == entries_.end()) return std::nullopt;
  Entry entry = std::move(found->second);
  entries_.erase(found);
  if (entry.expires <= std::chrono::steady_clock::now()) return std::nullopt;
  return entry.user_id;
}

}  // namespace crmapi::api::support
