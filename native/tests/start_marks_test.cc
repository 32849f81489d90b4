// Start marks: the process start time read out of /proc/<pid>/stat, whatever the command name holds.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/start_marks.h"

namespace {

TEST(StartMarks, ReadsTheStartTimeFieldOfAStatLine) {
  // ppid, then pgrp .. cstime (13 fields), priority, nice, threads, itrealvalue, starttime, vsize, rss.
  const std::string fields = " 0 0 0 0 0 0 0 0 0 0 0 0 0 20 0 1 0";
  const std::string tail = fields + " 98765 12345678 100";
  struct Case {
    std::string line;
    std::optional<unsigned long long> ticks;
  };
  const Case cases[] = {
      {"4242 (kalderovin-crm) S 1" + tail, 98765},
      {"4242 (a b) c) (d) R 1" + tail, 98765},
      {"4242 ()) S 1" + tail, 98765},
      {"4242 (kalderovin-crm) S 1" + fields + " 18446744073709551615 1", 18446744073709551615ULL},
      {"4242 (kalderovin-crm) S 1" + fields + " 18446744073709551616 1", std::nullopt},
      {"4242 (kalderovin-crm) S 1" + fields, std::nullopt},
      {"4242 (kalderovin-crm) S 1" + fields + " 12x 1", std::nullopt},
      {"4242 kalderovin-crm S 1" + tail, std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, ticks] : cases) EXPECT_EQ(kcrm::app::process_start_ticks(line), ticks) << line;
}

TEST(StartMarks, ThisProcessStartedAMomentAgo) {
  const auto ms = kcrm::app::ms_since_process_start();
  ASSERT_TRUE(ms.has_value());
  EXPECT_GE(*ms, 0.0 - 10.0);  // the start time is counted in 10 ms steps
  EXPECT_LT(*ms, 600'000.0);
  const kcrm::app::StartMarks marks{.main_entered_ms = 12.5, .first_page_loaded_ms = {}};
  EXPECT_EQ(marks.to_json().dump(), R"({"mainEnteredMs":12.5,"firstPageLoadedMs":null})");
}

}  // namespace
