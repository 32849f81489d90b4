/*
 * Measures how much of a working window is taken by bookings: busy_ms clips each interval to the
 * window, drops the empty ones, sorts them by start and sweeps once, and load_percent turns that
 * time into a rounded share of the window.
 */
#include "api/post_load.h"

#include <algorithm>
#include <cmath>

namespace crmapi::api::money {

std::int64_t busy_ms(std::vector<Interval> intervals, Interval window) {
  for (Interval& interval : intervals) {
    interval.start_ms = std::max(interval.start_ms, window.start_ms);
    interval.end_ms = std::min(interval.end_ms, window.end_ms);
  }
  std::erase_if(intervals, [](const Interval& interval) { return interval.end_ms <= interval.start_ms; });
  std::sort(intervals.begin(), intervals.end(),
            [](const Interval& a, const Interval& b) { return a.start_ms < b.start_ms; });
  std::int64_t busy = 0;
  std::int64_t covered_to = window.start_ms;
  for (const Interval& interval : intervals) {
    // Starting at covered_to skips time already counted: in window [0,20), [0,10) adds 10 and
    // [5,15) adds 15−10=5, so busy is 15 and the load is 75.
    std::int64_t from = std::max(interval.start_ms, covered_to);
    if (interval.end_ms > from) {
      busy += interval.end_ms - from;
      covered_to = interval.end_ms;
    }
  }
  return busy;
}

int load_percent(const std::vector<Interval>& intervals, Interval window) {
  std::int64_t length = window.end_ms - window.start_ms;
  if (length <= 0) return 0;
  double share = static_cast<double>(busy_ms(intervals, window)) / static_cast<double>(length) * 100.0;
  return static_cast<int>(std::lround(share));
}

}  // namespace crmapi::api::money
