#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kcrm::update {

// A semantic version (major.minor.patch[-pre.release][+build]). Build metadata is kept as text
// but takes no part in ordering.
class SemVer {
 public:
  // Strict parse: no leading zeros in numeric parts, no empty identifiers, no surrounding spaces.
  static std::optional<SemVer> parse(std::string_view text);

  std::uint64_t major() const { return major_; }
  std::uint64_t minor() const { return minor_; }
  std::uint64_t patch() const { return patch_; }
  const std::vector<std::string>& prerelease() const { return prerelease_; }

  // "major.minor.patch"
  std::string core_text() const;

  // Semantic-version precedence: a pre-release ranks below its release; numeric identifiers
  // compare as numbers and below alphanumeric ones; a longer identifier list ranks higher.
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }

 private:
  std::uint64_t major_ = 0;
  std::uint64_t minor_ = 0;
  std::uint64_t patch_ = 0;
  std::vector<std::string> prerelease_;
  std::string build_;
};

}  // namespace kcrm::update
