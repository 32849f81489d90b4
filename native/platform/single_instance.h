#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace kcrm::platform {

// What start-up learned from the single-instance guard.
enum class InstanceRole { Primary, Secondary };

struct HandOver {
  std::vector<std::string> args;
  std::string working_dir;
};

// Called on the guard's own thread whenever a later launch hands over.
using ActivationCallback = std::function<void(HandOver)>;

// Guards one running instance per user session. The primary listens for later launches;
// a secondary hands its arguments and working directory over and should then exit.
class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  // Becomes the primary (and starts listening) or hands over to the running one.
  virtual Result<InstanceRole> acquire(const HandOver& mine, ActivationCallback on_activate) = 0;
  // Stops listening and drops the lock so that a new process can become primary.
  virtual void release() = 0;
};

}  // namespace kcrm::platform
