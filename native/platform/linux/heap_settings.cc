/*
 * Sets glibc's heap tuning for this process and for the processes it starts: mallopt caps this
 * process's arenas now, and the GLIBC_TUNABLES and Malloc variables carry huge pages and the arena
 * cap to children. Entries the user already set are kept.
 */
#include "platform/linux/heap_settings.h"

#include <malloc.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kcrm::platform {
namespace {

constexpr std::string_view kHugePages = "glibc.malloc.hugetlb";
constexpr std::string_view kArenas = "glibc.malloc.arena_max";
constexpr int kArenaCount = 2;

std::optional<std::string_view> current_tunables() {
  // An unset variable gives nullopt, which is different from an empty value.
  const char* value = std::getenv("GLIBC_TUNABLES");
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

// Whether a GLIBC_TUNABLES value names the tunable `name`.
bool names_tunable(std::string_view tunables, std::string_view name) {
  // Entries are "name=value", separated by ':'.
  while (!tunables.empty()) {
    const auto end = tunables.find(':');
    const std::string_view entry = tunables.substr(0, end);
    // Compares only the part before '='; "glibc.malloc.hugetlb=0:x=1" names glibc.malloc.hugetlb,
    // so the user's 0 is kept.
    if (entry.substr(0, entry.find('=')) == name) return true;
    if (end == std::string_view::npos) break;
    tunables.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

std::string child_tunables(std::optional<std::string_view> current) {
  // An unset value starts empty; with nothing set the result is
  // "glibc.malloc.hugetlb=1:glibc.malloc.arena_max=2".
  std::string value(current.value_or(""));
  const std::array<std::pair<std::string_view, std::string>, 2> wanted{{
      {kHugePages, "1"},
      {kArenas, std::to_string(kArenaCount)},
  }};
  for (const auto& [name, setting] : wanted) {
    if (names_tunable(value, name)) continue;
    if (!value.empty()) value += ':';
    value += std::string(name) + "=" + setting;
  }
  return value;
}

Result<void> apply_heap_settings() {
  const auto current = current_tunables();
  if (!current || !names_tunable(*current, kArenas)) {
    // mallopt returns 1 on success; it is skipped when the user's tunable already sets the arena
    // limit.
    if (mallopt(M_ARENA_MAX, kArenaCount) != 1) return fail("cannot limit the heap's arenas");
  }
  const std::string tunables = child_tunables(current);
  // Malloc is set without overwriting, so a value the user gave stays.
  if (::setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0 || ::setenv("Malloc", "1", 0) != 0) {
    return fail(std::string("cannot set the heap settings: ") + std::strerror(errno));
  }
  return {};
}

}  // namespace kcrm::platform
