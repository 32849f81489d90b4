#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kcrm::platform {

// A relayed answer of several MiB is copied into fresh memory about eight times on its way to the
// page (body, Base64, script string, serialised reply, IPC buffer, the web process's copies). Where
// first touching a 4 KiB page is dear (virtual machines: ~30 µs a page, ~150 MB/s), those copies
// cost more than the work itself; backed by transparent huge pages a fresh 20 MiB buffer is ~100x
// cheaper. glibc takes the setting only when a process starts, from its `glibc.malloc.hugetlb=1`
// tunable; WebKit's own allocator hands its allocations to glibc's when `Malloc` is set. The web
// and network processes inherit both settings from the host.

// The GLIBC_TUNABLES value with huge pages asked for, given the current one; none when the current
// value already says something about `glibc.malloc.hugetlb` (the user's choice stands).
std::optional<std::string> tunables_with_huge_pages(std::optional<std::string_view> current);

// Sets the variables (keeping values the user set) and executes this program again with the same
// arguments, so this process's heap is built with them. Returns at once when they are in place; an
// error when the program could not be executed again (it then runs on as it is).
Result<void> restart_with_large_page_heap(char** argv);

}  // namespace kcrm::platform
