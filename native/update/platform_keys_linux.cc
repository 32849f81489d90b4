/*
 * Linux builds answer with the Linux key list alone.
 */
#include "update/platform_keys.h"

namespace kcrm::update {

std::vector<std::string> this_build_target_keys() { return linux_target_keys(); }

}  // namespace kcrm::update
