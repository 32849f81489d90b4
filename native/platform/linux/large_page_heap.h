#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kcrm::platform {

// A relayed answer of several MiB is copied into fresh memory about eight times on its way to the
// page, most of them in the web process (the serialised reply, the script string, the decoded
// bytes, the text). Where first touching a 4 KiB page is dear (virtual machines: ~30 µs a page,
// ~150 MB/s), those copies cost more than the work itself; backed by transparent huge pages a fresh
// 20 MiB buffer is ~100x cheaper. glibc takes that from its `glibc.malloc.hugetlb=1` tunable, read
// when a process starts; WebKit's own allocator hands its allocations to glibc's when `Malloc` is
// set. The host sets both for the web and network processes it starts; executing the host itself
// again to take them too gained less than the second start cost.

// The GLIBC_TUNABLES value with huge pages asked for, given the current one; none when the current
// value already says something about `glibc.malloc.hugetlb` (the user's choice stands).
std::optional<std::string> tunables_with_huge_pages(std::optional<std::string_view> current);

// Sets both variables for the processes started from here on, keeping values the user set.
Result<void> use_large_page_heap_in_child_processes();

}  // namespace kcrm::platform
