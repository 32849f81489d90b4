/*
 * Gives each SQLite database file one in-process ticket queue for writers. Entering takes the next
 * ticket and waits on a condition variable until that ticket is served; leaving moves on to the
 * next ticket and wakes all waiters. A registry keyed by file name creates each gate on first use
 * and keeps it for the life of the process, so all connections to one file share a queue. Leave
 * releases only the connection that entered.
 */
#include "store/writer_gate.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/db.h"

namespace crmapi::store {

namespace {

constexpr std::chrono::milliseconds kLongestWait{10000};

// Tickets in arrival order; `holder` is the connection inside, or null.
class WriterGate {
 public:
  void enter(const sqlite3* connection) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    // A waiter that times out records its ticket, because serving_ will reach it later and must
    // not then wait for a holder that never comes.
    if (!turn_.wait_for(lock, kLongestWait, [&] { return serving_ == ticket; })) {
      abandoned_.push_back(ticket);
      throw DbError("sqlite: database is locked (another write transaction did not finish)");
    }
    holder_ = connection;
  }

  void leave(const sqlite3* connection) {
    {
      std::lock_guard lock(mutex_);
      if (holder_ != connection) return;
      holder_ = nullptr;
      // Example: tickets 3 and 4 gave up while 2 held the gate; leaving moves serving_ to 3, then
      // past 3 and 4 to 5.
      ++serving_;
      skip_abandoned();
    }
    turn_.notify_all();
  }

 private:
  // Tickets whose waiters gave up are passed over.
  void skip_abandoned() {
    for (bool skipped = true; skipped;) {
      skipped = false;
      for (auto it = abandoned_.begin(); it != abandoned_.end(); ++it) {
        if (*it == serving_) {
          abandoned_.erase(it);
          ++serving_;
          skipped = true;
          break;
        }
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
  std::vector<std::uint64_t> abandoned_;
  const sqlite3* holder_ = nullptr;
};

// The gates of the files this process opened, one per file like SQLite's own write lock.
class GateRegistry {
 public:
  WriterGate* of(sqlite3* connection) {
    const char* file = sqlite3_db_filename(connection, "main");
    // A connection without a file name gets no gate, and both public functions then do nothing.
    if (file == nullptr || *file == '\0') return nullptr;
    std::lock_guard lock(mutex_);
    // Gates are never removed, so the returned pointer stays valid after the registry lock is
    // released.
    auto& gate = gates_[file];
    if (!gate) gate = std::make_unique<WriterGate>();
    return gate.get();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<WriterGate>> gates_;
};

GateRegistry& registry() {
  static GateRegistry gates;
  return gates;
}

}  // namespace

void enter_writer_gate(sqlite3* connection) {
  if (WriterGate* gate = registry().of(connection)) gate->enter(connection);
}

void leave_writer_gate(sqlite3* connection) {
  if (WriterGate* gate = registry().of(connection)) gate->leave(connection);
}

}  // namespace crmapi::store
