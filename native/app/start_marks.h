#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kcrm::app {

// Milliseconds since the kernel started this process, from /proc/self/stat (10 ms steps);
// none where that cannot be read.
std::optional<double> ms_since_process_start();

// Reads the start time of the process out of a /proc/<pid>/stat line, in clock ticks since boot.
std::optional<unsigned long long> process_start_ticks(std::string_view stat_line);

// Moments of this run's start, counted from the process start: main() entered and the first
// page loaded. What start-up figures are measured with, free of any driver's own time.
struct StartMarks {
  std::optional<double> main_entered_ms;
  std::optional<double> first_page_loaded_ms;

  // {"mainEnteredMs": number|null, "firstPageLoadedMs": number|null}
  nlohmann::ordered_json to_json() const;
};

}  // namespace kcrm::app
