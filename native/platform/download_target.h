#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kcrm::platform {

// The file name a page download is saved under: the last element of what the page suggests, with
// no path separator, control character, leading dot or trailing dot/space, and at most
// kMaxDownloadNameBytes bytes (cut on a UTF-8 boundary, the extension kept). "download" when
// nothing usable is left.
inline constexpr std::size_t kMaxDownloadNameBytes = 200;
std::string safe_download_name(std::string_view suggested);

// The folder automated runs save into: "<home>/Downloads". Fails for an empty or relative home.
Result<std::string> automation_download_folder(std::string_view home);

// "<folder>/<name>" for a file that does not exist yet: when `taken` says the name is used,
// "name (1).ext", "name (2).ext"... up to 999. `folder` must be absolute; `name` is made safe here.
Result<std::string> free_download_path(std::string_view folder, std::string_view name,
                                       const std::function<bool(const std::string& path)>& taken);

}  // namespace kcrm::platform
