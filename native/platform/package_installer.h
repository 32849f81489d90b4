#pragma once

#include <string>
#include <vector>

namespace kcrm::platform {

// How this platform installs a downloaded release: the system's package installer, started with
// the administrator's consent, and the name the package file must carry for it.
struct PackageInstaller {
  std::vector<std::string> command;  // absolute program path and leading arguments; the package's path follows
  std::string file_name;             // the downloaded package's name in its private folder
};

// The package installer of this platform. One backend file per platform defines it.
PackageInstaller system_package_installer();

}  // namespace kcrm::platform
