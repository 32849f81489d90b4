#pragma once

#include "base/result.h"
#include "config/app_context.h"

namespace kcrm::app {

inline constexpr std::size_t kContextThreadStack = 8388608;  // 8 MiB

// Builds the application context on a dedicated short-lived thread with an 8 MiB stack and joins
// it. Errors: "unable to create thread with 8MiB stack" when the thread cannot be started, or the
// context's own error (the caller reports it and exits with code 101).
Result<config::AppContext> build_context_on_startup_thread();

}  // namespace kcrm::app
