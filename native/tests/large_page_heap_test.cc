/*
 * Tests tunables_with_huge_pages, which takes the current colon-separated glibc tunables text, or
 * none, and returns the text to use, or nullopt to leave it as it is. It adds
 * glibc.malloc.hugetlb=1 when absent, after any other tunables, and returns nullopt when hugetlb
 * already has any value, matching the whole name, not a prefix.
 */
#include "platform/linux/large_page_heap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using kcrm::platform::tunables_with_huge_pages;

struct TunablesCase {
  const char* name;
  std::optional<std::string> current;
  std::optional<std::string> expected;
};

class HugePageTunables : public testing::TestWithParam<TunablesCase> {};

TEST_P(HugePageTunables, AddTheSettingOnlyWhereTheUserSaidNothingOfIt) {
  const auto& c = GetParam();
  EXPECT_EQ(tunables_with_huge_pages(c.current), c.expected);
}

// Each case's name becomes the test's name suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, HugePageTunables,
    testing::Values(
        TunablesCase{"Unset", std::nullopt, "glibc.malloc.hugetlb=1"},
        TunablesCase{"Empty", "", "glibc.malloc.hugetlb=1"},
        TunablesCase{"OthersKept", "glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        TunablesCase{"UserTurnedItOff", "glibc.malloc.hugetlb=0", std::nullopt},
        TunablesCase{"UserSetItAmongOthers", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", std::nullopt},
        TunablesCase{"ANameThatOnlyStartsAlike", "glibc.malloc.hugetlbx=1",
                     "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"}),
    [](const testing::TestParamInfo<TunablesCase>& info) { return std::string(info.param.name); });

}  // namespace
