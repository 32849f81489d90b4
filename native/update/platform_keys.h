#pragma once

#include <string>
#include <vector>

namespace kcrm::update {

enum class WindowsInstaller { Nsis, Msi };

// Manifest `platforms` keys of a build, in lookup order (first match wins).
std::vector<std::string> linux_target_keys();
std::vector<std::string> windows_target_keys(WindowsInstaller installer);

// The keys of the platform this program was built for.
std::vector<std::string> this_build_target_keys();

}  // namespace kcrm::update
