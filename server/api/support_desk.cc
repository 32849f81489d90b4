/*
 * Issues one-time realtime tickets, stored only as hashes with an expiry, and runs the support
 * feed that pushes thread news to connected sockets. Every feed job runs on one worker thread with
 * its own leased connection, in the order it was queued, so subscriptions, list sends and changes
 * never interleave. A change goes to the administrators' sockets and to the writer sockets of the
 * thread's owner. On PostgreSQL the change is also announced on a channel, tagged with this feed's
 * origin, so other feeds repeat it and skip their own announcements. Sockets are held weakly.
 */
#include "api/support_desk.h"

#include <algorithm>
#include <iostream>

#include "api/support_threads.h"
#include "core/crypto.h"
#include "core/time.h"
#include "store/pg_notify.h"

namespace crmapi::api::support {

namespace {

// The PostgreSQL channel on which feeds announce changed threads.
constexpr std::string_view kChannel = "kcrm_support";

template <typename List, typename Drop>
void erase_matching(List& list, Drop drop) {
  list.erase(std::remove_if(list.begin(), list.end(), drop), list.end());
}

}  // namespace

// The caller gets the plain ticket while only its SHA-256 is stored, and expired rows are purged
// on every issue.
std::string TicketBook::issue(const std::string& user_id) {
  std::string ticket = core::new_session_token();
  const std::int64_t now = core::now_ms();
  auto lease = db_.lease();
  lease->prepare("DELETE FROM realtime_tickets WHERE expires_at <= ?1").bind(1, now).run();
  lease->prepare("INSERT INTO realtime_tickets (ticket_hash, user_id, expires_at) VALUES (?1, ?2, ?3)")
      .bind(1, core::sha256_hex(ticket))
      .bind(2, user_id)
      .bind(3, now + std::chrono::duration_cast<std::chrono::milliseconds>(lifetime_).count())
      .run();
  return ticket;
}

std::optional<std::string> TicketBook::redeem(std::string_view ticket) {
  const std::string hash = core::sha256_hex(ticket);
  auto lease = db_.lease();
  auto query = lease->prepare("SELECT user_id, expires_at FROM realtime_tickets WHERE ticket_hash = ?1");
  query.bind(1, hash);
  if (!query.step()) return std::nullopt;
  std::string user_id = query.text(0);
  std::int64_t expires_at = query.integer(1);
  query.run();
  // Whoever deletes the row spends the ticket; a second redeemer anywhere finds nothing to delete.
  lease->prepare("DELETE FROM realtime_tickets WHERE ticket_hash = ?1").bind(1, hash).run();
  // An expired ticket is still deleted, so it is spent either way. The user id is returned only
  // when this call removed the row and the expiry lies in the future.
  if (lease->changes() != 1 || expires_at <= core::now_ms()) return std::nullopt;
  return user_id;
}

SupportFeed::SupportFeed(store::Database& db) : db_(db), origin_(core::new_uuid()), worker_([this] { run(); }) {
  // On other engines there is no listener: the feed serves only this process's sockets, and
  // publish sends no announcement.
  if (db.engine() != store::Engine::Postgresql) return;
  try {
    // The first callback receives announcements from the channel; the second queues a fresh list
    // for every administrator.
    listener_ = std::make_unique<store::NotificationListener>(
        db.location(), std::string(kChannel), [this](const std::string& announcement) { hear(announcement); },
        [this] { enqueue([this](store::Connection& connection) { resend_lists(connection); }); });
  } catch (...) {
    // the destructor does not run for a constructor that throws
    {
      std::lock_guard lock(queue_mutex_);
      stopping_ = true;
    }
    queue_changed_.notify_all();
    // The worker is already running, and destroying a joinable std::thread terminates the program,
    // so the worker is stopped and joined before the exception leaves.
    worker_.join();
    throw;
  }
}

SupportFeed::~SupportFeed() {
  // The listener goes first so that its callbacks cannot queue jobs after the stop; the worker
  // still runs every job already queued before it returns.
  listener_.reset();
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  queue_changed_.notify_all();
  worker_.join();
}

// queued_ counts every job ever enqueued, for use by flush.
void SupportFeed::enqueue(Job job) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(job));
    ++queued_;
  }
  queue_changed_.notify_all();
}

// Waits only for jobs queued before the call: with queued_ at 7 it returns once done_ reaches 7,
// even while later jobs are still waiting.
void SupportFeed::flush() {
  std::unique_lock lock(queue_mutex_);
  const std::uint64_t target = queued_;
  queue_changed_.wait(lock, [&] { return done_ >= target; });
}

void SupportFeed::run() {
  std::unique_lock lock(queue_mutex_);
  while (true) {
    queue_changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing is left to send
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // The job runs without the queue lock, so enqueue and flush are not blocked. A failing job or
    // a failing lease is logged and still counted as done, so flush cannot hang.
    try {
      auto lease = db_.lease();
      job(*lease);
    } catch (const std::exception& error) {
      std::cerr << "crm-api: support feed: " << error.what() << std::endl;
    }
    lock.lock();
    ++done_;
    queue_changed_.notify_all();
  }
}

void SupportFeed::add_admin(const std::shared_ptr<http::SocketIoSocket>& socket) {
  // Subscribed on the feed's thread, right after its list, so every later change reaches it.
  enqueue([this, socket](store::Connection& db) {
    {
      std::lock_guard lock(mutex_);
      // Entries of closed sockets are pruned on each new subscription.
      erase_matching(admins_, [](const auto& weak) { return weak.expired(); });
      admins_.push_back(socket);
    }
    send_list(db, socket);
  });
}

// Writers are keyed by owner in a multimap, so one owner may have several sockets; they are added
// at once and receive no list.
void SupportFeed::add_writer(const std::string& owner, const std::shared_ptr<http::SocketIoSocket>& socket) {
  std::lock_guard lock(mutex_);
  writers_.emplace(owner, socket);
}

// Drops this socket's entries and, along the way, every expired one.
void SupportFeed::remove(const http::SocketIoSocket& socket) {
  std::lock_guard lock(mutex_);
  auto same = [&](const std::weak_ptr<http::SocketIoSocket>& weak) {
    auto strong = weak.lock();
    return !strong || strong.get() == &socket;
  };
  erase_matching(admins_, same);
  std::erase_if(writers_, [&](const auto& entry) { return same(entry.second); });
}

void SupportFeed::publish(const std::string& thread_id) {
  enqueue([this, thread_id](store::Connection& db) {
    send_change(db, thread_id);
    // Local sockets are served first; the announcement then carries the origin, a colon and the
    // thread id.
    if (listener_) store::notify(db, kChannel, origin_ + ":" + thread_id);
  });
}

void SupportFeed::hear(const std::string& announcement) {
  std::size_t colon = announcement.find(':');
  // Malformed announcements and this feed's own are ignored, because its own sockets were served
  // when it published.
  if (colon == std::string::npos || announcement.compare(0, colon, origin_) == 0) return;
  enqueue([this, thread_id = announcement.substr(colon + 1)](store::Connection& db) { send_change(db, thread_id); });
}

// The cached list is dropped so that the list sent is read afresh.
void SupportFeed::resend_lists(store::Connection& db) {
  list_frame_.reset();
  for (const auto& socket : admins()) send_list(db, socket);
}

// Copies the live sockets under the lock so that sending happens without it.
std::vector<std::shared_ptr<http::SocketIoSocket>> SupportFeed::admins() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<http::SocketIoSocket>> out;
  for (const auto& weak : admins_) {
    if (auto socket = weak.lock()) out.push_back(std::move(socket));
  }
  return out;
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

void SupportFeed::send_list(store::Connection& db, const std::shared_ptr<http::SocketIoSocket>& socket) {
  // One frame is built and shared by every administrator until a change resets it; in this file
  // only feed jobs touch list_frame_.
  if (!list_frame_) list_frame_ = http::event_frame(kNamespace, kThreadsEvent, list_threads(db));
  socket->send(list_frame_);
}

void SupportFeed::send_change(store::Connection& db, const std::string& thread_id) {
  list_frame_.reset();
  auto admins = this->admins();
  auto owner = thread_owner(db, thread_id);
  auto writers = owner ? writers_of(*owner) : std::vector<std::shared_ptr<http::SocketIoSocket>>{};
  // When nobody is listening there are no database reads, and a thread that no longer exists sends
  // nothing.
  if (admins.empty() && writers.empty()) return;
  nlohmann::json thread = thread_json(db, thread_id);
  if (thread.is_null()) return;
  if (!admins.empty()) {
    auto frame = http::event_frame(kNamespace, kThreadChangedEvent, thread);
    for (const auto& socket : admins) socket->send(frame);
  }
  if (!writers.empty()) {
    // Writers get the same thread under their own event name.
    auto frame = http::event_frame(kNamespace, kOwnThreadEvent, thread);
    for (const auto& socket : writers) socket->send(frame);
  }
}

// The owner key is "user:" followed by the user id for a signed-in writer, otherwise "guest:"
// followed by the stored guest key hash; writers_of looks sockets up by this key.
std::optional<std::string> thread_owner(store::Connection& db, const std::string& thread_id) {
  auto query = db.prepare("SELECT user_id, guest_key_hash FROM support_threads WHERE id = ?1");
  query.bind(1, thread_id);
  if (!query.step()) return std::nullopt;
  if (auto user = query.opt_text(0)) return "user:" + *user;
  return "guest:" + query.text(1);
}

}  // namespace crmapi::api::support
