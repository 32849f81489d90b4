#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"

namespace kcrm::update {

// The switches every installer is started with: run without questions, install over the current
// copy keeping the user's data, and start the program again when done.
inline constexpr std::string_view kInstallerArguments[] = {"--passive", "--update", "--relaunch"};

// Writes the installer into a new private folder under `temp_root` (mode 0700, the file 0700 too)
// and starts it detached from this process: its own session, standard streams on /dev/null, no
// descriptors of ours, no shell. Answers once the installer's program has been executed; the folder
// is left for the installer's run. On failure the folder is removed again.
Result<void> start_installer(std::span<const unsigned char> installer, const std::filesystem::path& temp_root);

}  // namespace kcrm::update
