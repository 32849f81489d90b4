#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/notifier.h"

namespace kcrm::platform {

// libnotify on a worker thread of its own: the caller never waits for the notification daemon.
// A toast still queued after `time_limit` (the daemon hangs) is dropped.
std::unique_ptr<Notifier> make_libnotify_notifier(std::string app_name, std::string icon_path,
                                                  std::chrono::milliseconds time_limit);

}  // namespace kcrm::platform
