#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kcrm::app {

// The shared multi-threaded runtime for task commands. A task never waits for a free worker:
// when every worker is busy another one is started (up to `max_workers`), so any number of
// blocking exchanges can be in flight at once.
class TaskRuntime {
 public:
  explicit TaskRuntime(std::size_t min_workers = 2, std::size_t max_workers = 64);
  // Finishes the queued tasks, then joins the workers.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> task);

  std::size_t worker_count() const;

 private:
  void start_worker();  // with mutex_ held
  void work(std::stop_token stop);

  const std::size_t max_workers_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  std::vector<std::jthread> workers_;
};

}  // namespace kcrm::app
