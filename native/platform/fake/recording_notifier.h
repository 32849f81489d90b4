/*
 * A Notifier for tests that keeps every shown toast in order under a mutex, so toasts may come
 * from any thread. shown returns a copy taken under the lock.
 */
#pragma once

#include <mutex>
#include <vector>

#include "platform/notifier.h"

namespace kcrm::platform {

class RecordingNotifier final : public Notifier {
 public:
  void show(Toast toast) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(std::move(toast));
  }
  std::vector<Toast> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Toast> shown_;
};

}  // namespace kcrm::platform
