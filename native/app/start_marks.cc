/*
 * Measures how long this process has run by taking its start time from /proc/self/stat and
 * subtracting it from the boot-time clock; StartMarks turns the recorded marks into JSON.
 */
#include "app/start_marks.h"

#include <unistd.h>

#include <charconv>
#include <ctime>
#include <fstream>
#include <string>

namespace kcrm::app {

std::optional<unsigned long long> process_start_ticks(std::string_view stat_line) {
  // "pid (comm) state ppid ..."; comm may hold spaces and parentheses, so count after the last ')'.
  const auto comm_end = stat_line.rfind(')');
  if (comm_end == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat_line.substr(comm_end + 1);
  // For "7 (a b) S 1 ..." the text after ')' begins at field 3, so the loop walks fields 3 to 22
  // and parses only the last one.
  constexpr int kStartTimeField = 22;  // counting "pid" as 1 and "comm" as 2
  for (int field = 3; field <= kStartTimeField; ++field) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const auto end = rest.find(' ');
    const std::string_view value = rest.substr(0, end);
    // A stat line that ends before field 22, or whose field 22 has trailing non-digits, gives
    // none.
    if (value.empty()) return std::nullopt;
    if (field == kStartTimeField) {
      unsigned long long ticks = 0;
      const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), ticks);
      if (error != std::errc{} || stop != value.data() + value.size()) return std::nullopt;
      return ticks;
    }
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end);
  }
  return std::nullopt;
}

std::optional<double> ms_since_process_start() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const auto ticks = process_start_ticks(line);
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  timespec now{};
  // starttime counts ticks since boot, so CLOCK_BOOTTIME is the matching clock.
  if (!ticks || ticks_per_second <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  const double now_ms = static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  // With 250000 ticks at 100 per second the start is 2500000 ms; a clock reading of 2500123.4 ms
  // gives 123.4.
  return now_ms - static_cast<double>(*ticks) * 1e3 / static_cast<double>(ticks_per_second);
}

nlohmann::ordered_json StartMarks::to_json() const {
  using nlohmann::ordered_json;
  // An absent mark becomes JSON null.
  const auto number = [](const std::optional<double>& ms) { return ms ? ordered_json(*ms) : ordered_json(nullptr); };
  return {{"mainEnteredMs", number(main_entered_ms)}, {"firstPageLoadedMs", number(first_page_loaded_ms)}};
}

}  // namespace kcrm::app
