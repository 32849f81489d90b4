/*
 * Checks SemVer ordering against a ladder of versions, checks that build metadata is ignored, and
 * checks that malformed texts are refused.
 */
#include "update/semver.h"

#include <gtest/gtest.h>

namespace kcrm::update {
namespace {

TEST(SemVer, OrdersVersionsBySemanticPrecedence) {
  // Each version ranks strictly above the one before it.
  const char* ascending[] = {
      "0.3.11",          "0.3.12-alpha",   "0.3.12-alpha.1", "0.3.12-alpha.beta", "0.3.12-beta",
      "0.3.12-beta.2",   "0.3.12-beta.11", "0.3.12-rc.1",    "0.3.12",            "0.3.13-0",
      "0.3.13",          "0.4.0",          "0.10.0",         "1.0.0-1",           "1.0.0-99999999999999999999",
      "1.0.0-100000000000000000000",       "1.0.0-a",        "1.0.0",             "18446744073709551615.0.0",
  };
  // Each neighbouring pair is checked both ways; the 20- and 21-digit identifiers show that
  // numeric ones compare by length even beyond the uint64 range.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto lower = SemVer::parse(ascending[i]);
    auto higher = SemVer::parse(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i] << " / " << ascending[i + 1];
    EXPECT_LT(*lower, *higher) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(*higher, *lower) << ascending[i + 1] << " > " << ascending[i];
  }
}

TEST(SemVer, IgnoresBuildMetadataInOrdering) {
  auto plain = SemVer::parse("0.3.12");
  // The '-' in the build metadata must not start a pre-release.
  auto built = SemVer::parse("0.3.12+win.build-7");
  ASSERT_TRUE(plain && built);
  EXPECT_EQ(*plain, *built);
  EXPECT_EQ(built->core_text(), "0.3.12");
}

TEST(SemVer, RefusesMalformedVersions) {
  // The last entry is one past the largest uint64, which the ladder above accepts as a major
  // version.
  const char* invalid[] = {"",         "0",         "0.3",       "0.3.12.1",  "00.3.12", "0.03.12",  "0.3.012",
                           "v0.3.12",  " 0.3.12",   "0.3.12 ",   "0.3.12-",   "0.3.12+", "0.3.12-01", "0.3.12-a..b",
                           "0.3.12-ä", "0.3.12-a_b", "0.3.12+a+b", "-1.0.0",   "1.-0.0",  "0.3.x",    "18446744073709551616.0.0"};
  // Quotes in the message make the empty and space-padded cases visible.
  for (const char* text : invalid) EXPECT_FALSE(SemVer::parse(text)) << '"' << text << '"';
}

}  // namespace
}  // namespace kcrm::update
