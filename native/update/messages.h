#pragma once

// The failure texts of the update commands, shown to the page as the commands' rejection values.
namespace kcrm::update::text {

inline constexpr const char* kUpdaterUnavailable = "Updater unavailable";
inline constexpr const char* kCannotCheck = "Cannot check updates";
inline constexpr const char* kInstallationFailed = "Installation failed";

}  // namespace kcrm::update::text
