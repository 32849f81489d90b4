/*
 * Checks child_tunables, which builds a colon-separated glibc tunables string from the current
 * value, treating unset and empty alike. It keeps existing entries and appends
 * glibc.malloc.hugetlb=1 and glibc.malloc.arena_max=2, each only when no entry already sets
 * exactly that name.
 */
#include "platform/linux/heap_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using kcrm::platform::child_tunables;

struct TunablesCase {
  const char* name;
  std::optional<std::string> current;
  std::string expected;
};

class ChildTunables : public testing::TestWithParam<TunablesCase> {};

// Existing entries keep their order ahead of the added ones. A name that merely starts like
// hugetlb does not count as setting it.
TEST_P(ChildTunables, AddHugePagesAndTwoArenasOnlyWhereTheUserSaidNothingOfThem) {
  const auto& c = GetParam();
  EXPECT_EQ(child_tunables(c.current), c.expected);
}

// The row's name field becomes the generated test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChildTunables,
    testing::Values(
        TunablesCase{"Unset", std::nullopt, "glibc.malloc.hugetlb=1:glibc.malloc.arena_max=2"},
        TunablesCase{"Empty", "", "glibc.malloc.hugetlb=1:glibc.malloc.arena_max=2"},
        TunablesCase{"OthersKept", "glibc.malloc.tcache_count=0",
                     "glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1:glibc.malloc.arena_max=2"},
        TunablesCase{"UserTurnedHugePagesOff", "glibc.malloc.hugetlb=0",
                     "glibc.malloc.hugetlb=0:glibc.malloc.arena_max=2"},
        TunablesCase{"UserSetBoth", "glibc.malloc.arena_max=8:glibc.malloc.hugetlb=2",
                     "glibc.malloc.arena_max=8:glibc.malloc.hugetlb=2"},
        TunablesCase{"ANameThatOnlyStartsAlike", "glibc.malloc.hugetlbx=1",
                     "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1:glibc.malloc.arena_max=2"}),
    [](const testing::TestParamInfo<TunablesCase>& info) { return std::string(info.param.name); });

}  // namespace
