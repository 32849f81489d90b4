#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace crmapi::core {

// Milliseconds since the Unix epoch.
std::int64_t now_ms();

// Moscow has kept UTC+03:00 all year since 2014.
constexpr std::int64_t kMoscowOffsetMs = 3LL * 3600 * 1000;
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// "2026-12-13T17:05:00.000+03:00": the instant written in Moscow time, so the date part is the
// Moscow date.
std::string iso_moscow(std::int64_t epoch_ms);

// Reads an ISO 8601 instant with a zone ("Z" or "+hh:mm"/"-hh:mm"), optional seconds and fraction.
std::optional<std::int64_t> parse_iso8601(std::string_view text);

// Midnight of the Moscow day that holds the instant, as epoch milliseconds.
std::int64_t moscow_day_start(std::int64_t epoch_ms);

// A calendar date "YYYY-MM-DD" that exists: the start of that Moscow day as epoch milliseconds.
std::optional<std::int64_t> parse_moscow_day(std::string_view text);

// "YYYY-MM-DD": the Moscow date that holds the instant.
std::string moscow_day_text(std::int64_t epoch_ms);

}  // namespace crmapi::core
