#pragma once

#include <cstdint>
#include <vector>

namespace crmapi::api::money {

// A stretch of time [start_ms, end_ms).
struct Interval {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

// Time a bay is busy inside the working window: the union of the intervals clipped to the window,
// so overlapping bookings count once.
std::int64_t busy_ms(std::vector<Interval> intervals, Interval window);

// Busy time against the window, in whole per cent (0 for an empty window).
int load_percent(const std::vector<Interval>& intervals, Interval window);

}  // namespace crmapi::api::money
