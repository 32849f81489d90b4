/*
 * Reports the platform name as the fixed string "linux".
 */
#include "platform/platform_name.h"

namespace kcrm::platform {

std::string_view platform_name() { return "linux"; }

}  // namespace kcrm::platform
