#include "platform/package_installer.h"

namespace kcrm::platform {

// The release is a Debian package: apt installs it with the dependencies it names, as root after
// the desktop's polkit agent has asked for the administrator's password. apt takes a local package
// only by a path ending in ".deb".
PackageInstaller system_package_installer() {
  return PackageInstaller{
      .command = {"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "--yes", "--no-remove"},
      .file_name = "kalderovin-crm-update.deb",
  };
}

}  // namespace kcrm::platform
