#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace kcrm::update {

// How a verified release is installed: the installer program is started with the release file's
// path as its last argument, and the program is started again once the installer has ended.
struct InstallerStart {
  std::vector<std::string> command;  // the installer: absolute program path and its leading arguments
  std::string file_name;             // the release file's name in its private folder
  std::filesystem::path relaunch;    // started again after the installation; empty: nothing is started
};

// An installation in progress. The relaunch waits for the installer to end and for this object to
// go: destroyed, or kept with hold_until_exit() until this process ends.
class StartedInstaller {
 public:
  explicit StartedInstaller(int program_alive_fd) : program_alive_fd_(program_alive_fd) {}
  StartedInstaller(StartedInstaller&& other) noexcept : program_alive_fd_(other.program_alive_fd_) {
    other.program_alive_fd_ = -1;
  }
  StartedInstaller(const StartedInstaller&) = delete;
  StartedInstaller& operator=(const StartedInstaller&) = delete;
  StartedInstaller& operator=(StartedInstaller&&) = delete;
  ~StartedInstaller();

  // The relaunch then follows the end of this process (its files may be replaced until then).
  void hold_until_exit() { program_alive_fd_ = -1; }

 private:
  int program_alive_fd_;  // the helper's relaunch waits until this pipe end is closed
};

// Writes the release into a new private folder under `temp_root` (mode 0700, the file 0600) and
// starts the installer on it, detached from this process: its own session, standard streams on
// /dev/null, no descriptors of ours, no shell. Answers once the installer's program has been
// executed. A helper process waits for the installer, removes the folder and starts `relaunch`
// when this process has ended. On failure the folder is removed again and nothing is started.
Result<StartedInstaller> start_installer(std::span<const unsigned char> release, const std::filesystem::path& temp_root,
                                         const InstallerStart& start);

}  // namespace kcrm::update
