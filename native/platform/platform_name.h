#pragma once

#include <string_view>

namespace kcrm::platform {

// The desktop platform of this build as the page knows it ("windows", "linux"): the page names
// the platform and its credential store after it. One backend file per platform defines it.
std::string_view platform_name();

}  // namespace kcrm::platform
