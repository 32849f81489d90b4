/*
 * Converts between epoch milliseconds and date text. Output and day boundaries use Moscow's fixed
 * offset, while parsed input must name its own zone. The two day-count helpers are exact inverses,
 * so each parser turns a date into a day number and back to reject dates that roll over. Flooring
 * division keeps instants before 1970 in the right day.
 */
#include "core/time.h"

#include <chrono>
#include <cstdio>

namespace crmapi::core {

namespace {

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so the leap day comes last. Worked: 1970-01-01 gives y=1969, era
  // 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of days_from_civil for any day count, e.g. 0 gives 1970-01-01. The count is split into
// eras, then year, day of year and month.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// Rounds toward negative infinity, unlike C++ truncation: floor_div(-1, 86400000) is 0 - 1 = -1,
// so the remainder taken from it stays non-negative.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Exactly `count` digits, with no sign or blanks allowed; `pos` and `out` change only on success.
bool read_digits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
  if (pos + count > text.size()) return false;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  out = value;
  return true;
}

}  // namespace

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Example: epoch 0 gives local 10800000, day 0 and in_day 10800000, which prints as
// 1970-01-01T03:00:00.000+03:00.
std::string iso_moscow(std::int64_t epoch_ms) {
  std::int64_t local = epoch_ms + kMoscowOffsetMs;
  std::int64_t days = floor_div(local, kDayMs);
  std::int64_t in_day = local - days * kDayMs;
  std::int64_t y = 0;
  unsigned m = 0;
  unsigned d = 0;
  civil_from_days(days, y, m, d);
  if (y < 0 || y > 9999) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lld+03:00", static_cast<long long>(y),
                  m, d, static_cast<long long>(in_day / 3600000), static_cast<long long>(in_day / 60000 % 60),
                  static_cast<long long>(in_day / 1000 % 60), static_cast<long long>(in_day % 1000));
    return buffer;
  }
  // Registers format thousands of these: digits placed by hand rather than through printf.
  std::string out = "0000-00-00T00:00:00.000+03:00";
  // Writes `width` digits right to left just before index `end`, so put(4, y, 4) fills indexes 0
  // to 3; values are non-negative because in_day comes from floor_div.
  auto put = [&out](std::size_t end, std::int64_t value, int width) {
    for (int i = 1; i <= width; ++i, value /= 10) out[end - i] = static_cast<char>('0' + value % 10);
  };
  put(4, y, 4);
  put(7, m, 2);
  put(10, d, 2);
  put(13, in_day / 3600000, 2);
  put(16, in_day / 60000 % 60, 2);
  put(19, in_day / 1000 % 60, 2);
  put(23, in_day % 1000, 3);
  return out;
}

// The zone is mandatory, and its offset is subtracted to reach UTC. Example:
// 2026-12-13T17:05+03:00 yields 14:05 UTC that day, with seconds and millis left at 0.
std::optional<std::int64_t> parse_iso8601(std::string_view text) {
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!read_digits(text, pos, 4, year) || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  if (!read_digits(text, pos, 2, month) || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  if (!read_digits(text, pos, 2, day) || pos >= text.size() || (text[pos] != 'T' && text[pos] != ' ')) {
    return std::nullopt;
  }
  ++pos;
  if (!read_digits(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':') return std::nullopt;
  if (!read_digits(text, pos, 2, minute)) return std::nullopt;
  int millis = 0;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    if (!read_digits(text, pos, 2, second)) return std::nullopt;
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      std::size_t digits = 0;
      // Every fraction digit is consumed but only the first three count, so .1234 gives 123; a
      // short fraction is scaled up, so .5 gives 500.
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (digits < 3) millis = millis * 10 + (text[pos] - '0');
        ++digits;
        ++pos;
      }
      if (digits == 0) return std::nullopt;
      for (std::size_t i = digits; i < 3; ++i) millis *= 10;
    }
  }
  // Hour 24 and second 60 are refused; a day up to 31 passes here, and the round trip below
  // catches shorter months.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  std::int64_t offset_ms = 0;
  if (pos >= text.size()) return std::nullopt;  // an instant needs its zone
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int oh = 0, om = 0;
    if (!read_digits(text, pos, 2, oh)) return std::nullopt;
    // The offset colon is optional, so +0300 and +03:00 both read as three hours.
    if (pos < text.size() && text[pos] == ':') ++pos;
    if (!read_digits(text, pos, 2, om) || oh > 23 || om > 59) return std::nullopt;
    offset_ms = sign * (oh * 3600000LL + om * 60000LL);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  std::int64_t y2 = 0;
  unsigned m2 = 0, d2 = 0;
  civil_from_days(days, y2, m2, d2);
  // days_from_civil carries overflow forward: 2026-02-31 comes back as March 3, so the fields no
  // longer match.
  if (static_cast<int>(m2) != month || static_cast<int>(d2) != day) return std::nullopt;  // 31 February
  return days * kDayMs + hour * 3600000LL + minute * 60000LL + second * 1000LL + millis - offset_ms;
}

// Example: epoch 0 is 03:00 in Moscow, so the result is -10800000, that day's Moscow midnight.
std::int64_t moscow_day_start(std::int64_t epoch_ms) {
  std::int64_t local = epoch_ms + kMoscowOffsetMs;
  return floor_div(local, kDayMs) * kDayMs - kMoscowOffsetMs;
}

std::optional<std::int64_t> parse_moscow_day(std::string_view text) {
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0;
  // A fixed length of ten keeps the separator reads in bounds and allows no time or zone after the
  // date.
  if (text.size() != 10) return std::nullopt;
  if (!read_digits(text, pos, 4, year) || text[pos++] != '-') return std::nullopt;
  if (!read_digits(text, pos, 2, month) || text[pos++] != '-') return std::nullopt;
  if (!read_digits(text, pos, 2, day)) return std::nullopt;
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  std::int64_t y2 = 0;
  unsigned m2 = 0, d2 = 0;
  civil_from_days(days, y2, m2, d2);
  if (static_cast<int>(m2) != month || static_cast<int>(d2) != day) return std::nullopt;  // 31 February
  return days * kDayMs - kMoscowOffsetMs;
}

// The first ten characters are YYYY-MM-DD for years 0 to 9999.
std::string moscow_day_text(std::int64_t epoch_ms) { return iso_moscow(epoch_ms).substr(0, 10); }

}  // namespace crmapi::core
