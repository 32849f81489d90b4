/*
 * Asks glibc for huge-page backed heaps in processes started later. It edits GLIBC_TUNABLES and
 * sets Malloc in this process's environment, which children inherit, and a pure helper builds the
 * tunables string so the user's existing entries survive.
 */
#include "platform/linux/large_page_heap.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kcrm::platform {
namespace {

constexpr std::string_view kTunable = "glibc.malloc.hugetlb";

bool names_tunable(std::string_view list) {
  // Entries are "name=value", separated by ':'.
  while (!list.empty()) {
    const auto end = list.find(':');
    const std::string_view entry = list.substr(0, end);
    // Only the name before '=' is compared, so "glibc.malloc.hugetlb=0" also matches and the
    // user's 0 is kept.
    if (entry.substr(0, entry.find('=')) == kTunable) return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

std::optional<std::string> tunables_with_huge_pages(std::optional<std::string_view> current) {
  const std::string entry = std::string(kTunable) + "=1";
  if (!current || current->empty()) return entry;
  if (names_tunable(*current)) return std::nullopt;
  // For example, "glibc.malloc.arena_max=2" becomes
  // "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1".
  return std::string(*current) + ":" + entry;
}

Result<void> use_large_page_heap_in_child_processes() {
  const char* current = std::getenv("GLIBC_TUNABLES");
  auto tunables = tunables_with_huge_pages(current ? std::optional<std::string_view>(current) : std::nullopt);
  // The user already chose; in that case Malloc is left untouched as well.
  if (!tunables) return {};
  // Overwrite flag 0 for Malloc keeps a value the user exported.
  if (::setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0 || ::setenv("Malloc", "1", 0) != 0) {
    return fail(std::string("cannot set the heap settings: ") + std::strerror(errno));
  }
  return {};
}

}  // namespace kcrm::platform
