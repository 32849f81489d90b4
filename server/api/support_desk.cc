#include "api/support_desk.h"

#include <algorithm>

#include "api/support_threads.h"
#include "core/crypto.h"

namespace crmapi::api::support {

namespace {

template <typename List, typename Drop>
void erase_matching(List& list, Drop drop) {
  list.erase(std::remove_if(list.begin(), list.end(), drop), list.end());
}

}  // namespace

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

void SupportFeed::add_admin(const std::shared_ptr<http::SocketIoSocket>& socket) {
  std::lock_guard lock(mutex_);
  erase_matching(admins_, [](const auto& weak) { return weak.expired(); });
  admins_.push_back(socket);
}

void SupportFeed::add_writer(const std::string& owner, const std::shared_ptr<http::SocketIoSocket>& socket) {
  std::lock_guard lock(mutex_);
  writers_.emplace(owner, socket);
}

void SupportFeed::remove(const http::SocketIoSocket& socket) {
  std::lock_guard lock(mutex_);
  auto same = [&](const std::weak_ptr<http::SocketIoSocket>& weak) {
    auto strong = weak.lock();
    return !strong || strong.get() == &socket;
  };
  erase_matching(admins_, same);
  std::erase_if(writers_, [&](const auto& entry) { return same(entry.second); });
}

std::vector<std::shared_ptr<http::SocketIoSocket>> SupportFeed::writers_of(const std::string& owner) {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<http::SocketIoSocket>> out;
  auto [first, last] = writers_.equal_range(owner);
  for (auto it = first; it != last; ++it) {
    if (auto socket = it->second.lock()) out.push_back(std::move(socket));
  }
  return out;
}

void SupportFeed::publish(store::Connection& db, const std::optional<std::string>& thread_id) {
  std::lock_guard order(publish_mutex_);
  std::vector<std::shared_ptr<http::SocketIoSocket>> admins;
  {
    std::lock_guard lock(mutex_);
    for (const auto& weak : admins_) {
      if (auto socket = weak.lock()) admins.push_back(std::move(socket));
    }
  }
  if (!admins.empty()) {
    auto frame = http::event_frame_raw(kNamespace, "support:threads",
                                       list_threads(db).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    for (const auto& socket : admins) socket->send(frame);
  }
  if (!thread_id) return;
  auto owner = thread_owner(db, *thread_id);
  if (!owner) return;
  auto writers = writers_of(*owner);
  if (writers.empty()) return;
  auto frame = http::event_frame(kNamespace, "support:thread", thread_json(db, *thread_id));
  for (const auto& socket : writers) socket->send(frame);
}

void SupportFeed::send_list(store::Connection& db, const http::SocketIoSocket& socket) {
  std::lock_guard order(publish_mutex_);
  socket.send(http::event_frame(kNamespace, "support:threads", list_threads(db)));
}

std::optional<std::string> thread_owner(store::Connection& db, const std::string& thread_id) {
  auto query = db.prepare("SELECT user_id, guest_key_hash FROM support_threads WHERE id = ?1");
  query.bind(1, thread_id);
  if (!query.step()) return std::nullopt;
  if (auto user = query.opt_text(0)) return "user:" + *user;
  return "guest:" + query.text(1);
}

}  // namespace crmapi::api::support
