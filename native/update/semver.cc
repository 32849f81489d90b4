/*
 * Parses and orders semantic versions. SemVer::parse splits off build metadata at the first '+',
 * then the pre-release at the first '-', then reads exactly three dot-separated numbers; any flaw
 * in any piece rejects the whole text. Ordering compares the three numbers, then the pre-release
 * identifiers one by one, and ignores build metadata.
 */
#include "update/semver.h"

#include <algorithm>
#include <charconv>

namespace kcrm::update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

std::optional<std::uint64_t> parse_number(std::string_view s) {
  // Rejects empty text, non-digits and leading zeros, so "0" passes but "012" fails.
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A value past the uint64 range makes from_chars report an error, so "18446744073709551616" is
  // refused rather than wrapped.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Splits on '.'; fails on an empty or ill-formed identifier.
std::optional<std::vector<std::string>> split_identifiers(std::string_view s, bool numeric_no_leading_zero) {
  std::vector<std::string> out;
  while (true) {
    auto dot = s.find('.');
    std::string_view part = s.substr(0, dot);
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return std::nullopt;
    // Only pre-release identifiers forbid leading zeros, and only when they are all digits: "01"
    // fails, while "0a", or "007" in build metadata, passes.
    if (numeric_no_leading_zero && all_digits(part) && part.size() > 1 && part.front() == '0') return std::nullopt;
    out.emplace_back(part);
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return out;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool a_num = all_digits(a);
  bool b_num = all_digits(b);
  if (a_num && b_num) {
    // Equal-length digit strings without leading zeros compare like numbers, at any length.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // Numeric identifiers rank below alphanumeric ones, so "1" < "a" whatever the letters.
  if (a_num) return std::strong_ordering::less;
  if (b_num) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  // Build metadata is cut off first, so a '-' inside it, as in "+win.build-7", is not read as the
  // start of a pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    if (!split_identifiers(build, false)) return std::nullopt;
    v.build_ = std::string(build);
    text = text.substr(0, plus);
  }
  // The pre-release starts at the first remaining '-'; later dashes stay inside its identifiers.
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = split_identifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.prerelease_ = std::move(*pre);
    text = text.substr(0, dash);
  }
  std::uint64_t* fields[] = {&v.major_, &v.minor_, &v.patch_};
  for (int i = 0; i < 3; ++i) {
    auto dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto number = parse_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *fields[i] = *number;
    if (dot != std::string_view::npos) text.remove_prefix(dot + 1);
  }
  return v;
}

std::string SemVer::core_text() const {
  return std::to_string(major_) + "." + std::to_string(minor_) + "." + std::to_string(patch_);
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major_ <=> other.major_; c != 0) return c;
  if (auto c = minor_ <=> other.minor_; c != 0) return c;
  if (auto c = patch_ <=> other.patch_; c != 0) return c;
  // The release itself ranks above any of its pre-releases.
  if (prerelease_.empty() || other.prerelease_.empty()) return prerelease_.empty() <=> other.prerelease_.empty();
  std::size_t n = std::min(prerelease_.size(), other.prerelease_.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(prerelease_[i], other.prerelease_[i]); c != 0) return c;
  }
  // With all shared identifiers equal, the longer list wins: "alpha" < "alpha.1".
  return prerelease_.size() <=> other.prerelease_.size();
}

}  // namespace kcrm::update
