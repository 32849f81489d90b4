#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "platform/single_instance.h"

namespace kcrm::platform {

// flock() on "<dir>/<name>.lock" decides the primary; it listens on "<dir>/<name>.sock" and later
// launches send it their hand-over there. Works without a session bus and recovers after kill -9
// (the kernel drops the lock with the process).
class UnixSingleInstance final : public SingleInstance {
 public:
  // `dir` is the private runtime folder; see runtime_dir().
  UnixSingleInstance(std::string dir, std::string name);
  ~UnixSingleInstance() override;
  UnixSingleInstance(const UnixSingleInstance&) = delete;
  UnixSingleInstance& operator=(const UnixSingleInstance&) = delete;

  Result<InstanceRole> acquire(const HandOver& mine, ActivationCallback on_activate) override;
  void release() override;

  // $XDG_RUNTIME_DIR, or a private 0700 folder in the temporary directory when it is unset.
  static Result<std::string> runtime_dir();

 private:
  Result<void> listen_socket();
  void serve(ActivationCallback on_activate);
  Result<void> hand_over(const HandOver& mine) const;

  std::string lock_path_;
  std::string socket_path_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::thread listener_;
};

}  // namespace kcrm::platform
