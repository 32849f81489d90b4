#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "base/result.h"

namespace kcrm::app {

inline constexpr std::size_t kContextThreadStack = 8388608;  // 8 MiB

enum class ThreadStart { Started, Failed };

// Runs `job` on a fresh thread with an 8 MiB stack and waits for it to finish.
ThreadStart run_on_big_stack(const std::function<void()>& job);

}  // namespace kcrm::app
