/*
 * Gives the manifest platform keys each build tries in order; Windows tries its installer-specific
 * key before the shared one.
 */
#include "update/platform_keys.h"

namespace kcrm::update {

std::vector<std::string> linux_target_keys() { return {"linux-x86_64"}; }

std::vector<std::string> windows_target_keys(WindowsInstaller installer) {
  return {installer == WindowsInstaller::Msi ? "windows-x86_64-msi" : "windows-x86_64-nsis", "windows-x86_64"};
}

}  // namespace kcrm::update
