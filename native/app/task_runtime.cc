/*
 * Runs queued tasks on a pool of jthreads that grows on demand: spawn adds a worker when fewer
 * workers are idle than tasks are waiting, and workers take tasks under one mutex.
 */
#include "app/task_runtime.h"

#include <algorithm>

namespace kcrm::app {

TaskRuntime::TaskRuntime(std::size_t min_workers, std::size_t max_workers)
    : max_workers_(std::max<std::size_t>(max_workers, 1)) {
  std::lock_guard lock(mutex_);
  // Both bounds are raised to 1: (0, 0) gives max_workers_ 1 and one worker.
  for (std::size_t i = 0; i < std::clamp<std::size_t>(min_workers, 1, max_workers_); ++i) start_worker();
}

TaskRuntime::~TaskRuntime() {
  {
    std::lock_guard lock(mutex_);
    // Requested under the lock so no waiting worker misses it; workers still drain the queue
    // before returning.
    for (auto& worker : workers_) worker.request_stop();
  }
  wake_.notify_all();
  workers_.clear();  // joins
}

void TaskRuntime::start_worker() {
  workers_.emplace_back([this](std::stop_token stop) { work(stop); });
}

void TaskRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    // With two idle workers and three queued tasks, a third worker starts.
    if (idle_ < queue_.size() && workers_.size() < max_workers_) start_worker();
  }
  wake_.notify_one();
}

std::size_t TaskRuntime::worker_count() const {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

void TaskRuntime::work(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    const bool has_task = wake_.wait(lock, stop, [this] { return !queue_.empty(); });
    --idle_;
    if (!has_task && queue_.empty()) return;  // stopping with nothing left to do
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace kcrm::app
