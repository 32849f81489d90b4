#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kcrm::platform {

// How the client's processes keep their heaps.
//
// Huge pages, for the web and network processes: a relayed answer of several MiB is copied into
// fresh memory about eight times on its way to the page, most of them in the web process (the
// serialised reply, the script string, the decoded bytes, the text). Where first touching a 4 KiB
// page is dear (virtual machines: ~30 µs a page, ~150 MB/s), those copies cost more than the work
// itself; backed by transparent huge pages a fresh 20 MiB buffer is ~100x cheaper. glibc takes that
// from its `glibc.malloc.hugetlb=1` tunable, read when a process starts; WebKit's own allocator
// hands its allocations to glibc's when `Malloc` is set. Executing the host itself again to take
// them too gained less than the second start cost.
//
// Two arenas, for every process: glibc gives each thread that allocates its own arena, and each
// arena keeps the memory of the largest answers it has held; with many relay threads the host and
// the web process grew by a third over a soak of every screen.

// The GLIBC_TUNABLES value for the child processes, given the current one: huge pages and two
// arenas added unless the current value already names them (the user's choice stands).
std::string child_tunables(std::optional<std::string_view> current);

// Limits this process to two arenas (unless GLIBC_TUNABLES names the setting) and sets both
// variables for the processes started from here on, keeping values the user set.
Result<void> apply_heap_settings();

}  // namespace kcrm::platform
