#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace crmapi::api {

// "YYYY-MM-DD" of the Moscow day that holds the instant.
std::string moscow_date(std::int64_t epoch_ms);

// Moscow midnight of a "YYYY-MM-DD" date that exists in the calendar, else nothing.
std::optional<std::int64_t> moscow_date_start(std::string_view date);

// Whole days from one valid date to another (negative when `to` comes first).
std::int64_t days_between(std::string_view from, std::string_view to);

// The date `days` after a valid date.
std::string add_days(std::string_view date, std::int64_t days);

}  // namespace crmapi::api
