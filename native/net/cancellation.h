#pragma once

#include <atomic>
#include <mutex>
#include <set>

#include "base/result.h"

namespace kcrm::net {

// Aborts the HTTP exchanges of the process at once when it ends: exchanges that watch it stop at
// their next progress report, and the sockets they have open are shut down so that no wait for
// the network outlasts the call to cancel(). Thread-safe; cancel() cannot be undone.
class Cancellation {
 public:
  void cancel();
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // Makes the libcurl handle `curl` (a CURL*) open its sockets through this object and stop when
  // it is cancelled. Set again after curl_easy_reset. The object must outlive the handle.
  Result<void> watch_transfers_of(void* curl) const;

  // A socket to shut down on cancel(); false (nothing registered) when already cancelled.
  bool watch_socket(int fd) const;
  void forget_socket(int fd) const;

 private:
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  mutable std::set<int> sockets_;
};

}  // namespace kcrm::net
