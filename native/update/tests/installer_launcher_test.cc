/*
 * Tests start_installer with small shell scripts as the installer and as the program to relaunch,
 * both appending to one log in a temporary folder. The first test checks that the installer
 * receives the release bytes, that its working folder is removed, and that the relaunch waits
 * until the StartedInstaller handle is destroyed. The second checks that unusable commands or file
 * names fail without leaving files behind.
 */
#include "update/installer_launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "support/temp_files.h"

namespace kcrm::update {
namespace {

using kcrm::testing::read_file;
using kcrm::testing::TemporaryFolder;
namespace fs = std::filesystem;

fs::path write_script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  // owner_all makes the script executable, so it can be run as the command itself.
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

bool has_installer_folder(const fs::path& root) {
  for (const auto& item : fs::directory_iterator(root)) {
    // Any entry with this prefix counts as a leftover installer folder.
    if (item.path().filename().string().starts_with("kalderovin-crm-update-")) return true;
  }
  return false;
}

// Polls until `done` holds (20 s at most under a loaded machine).
template <typename Condition>
bool eventually(Condition done) {
  // 1000 polls 20 ms apart give about 20 s, followed by one last check.
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The installer runs on the release; the program starts again only once the installer has ended
// (whatever its outcome: the user gets the program back) and the running program has gone.
TEST(InstallerLauncher, StartsTheProgramAgainAfterTheInstallerAndThisProgramHaveEnded) {
  // Both a succeeding and a failing installer must lead to a relaunch.
  for (int installer_exit : {0, 1}) {
    SCOPED_TRACE("installer exit code " + std::to_string(installer_exit));
    TemporaryFolder temp("kcrm-launcher-test-");
    const fs::path log = temp.path() / "log";
    // The installer logs the content of the file it is given as $1, so the log proves that the
    // release bytes reached it.
    const fs::path installer =
        write_script(temp.path() / "installer", "printf 'installed %s\\n' \"$(cat \"$1\")\" >> '" + log.string() +
                                                    "'\nexit " + std::to_string(installer_exit) + "\n");
    // The program logs "left" if an installer folder still exists when it starts, which the final
    // expected log rules out.
    const fs::path relaunch = write_script(
        temp.path() / "program", "ls '" + temp.path().string() + "' | grep -q '^kalderovin-crm-update-' && echo left >> '" +
                                     log.string() + "'\necho relaunched >> '" + log.string() + "'\n");
    const std::string release = "package bytes";
    const InstallerStart start{.command = {installer.string()}, .file_name = "release.deb", .relaunch = relaunch};

    std::optional<StartedInstaller> running;
    {
      // The inner block ends the expected value here, so `running` is the only owner when it is
      // reset.
      auto started = start_installer({reinterpret_cast<const unsigned char*>(release.data()), release.size()},
                                     temp.path(), start);
      ASSERT_TRUE(started) << started.error();
      running.emplace(std::move(*started));
    }
    // Waits for the installer to finish and for its folder to be gone before checking that no
    // relaunch has happened.
    ASSERT_TRUE(eventually([&] { return read_file(log) == "installed package bytes\n" && !has_installer_folder(temp.path()); }));
    // Still running: nothing starts in its place.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(read_file(log), "installed package bytes\n");

    running.reset();  // the program has gone
    // Destroying the handle is what lets the relaunch go ahead.
    EXPECT_TRUE(eventually([&] { return read_file(log) == "installed package bytes\nrelaunched\n"; })) << read_file(log);
  }
}

TEST(InstallerLauncher, RefusesAnInstallerThatCannotRunAndLeavesNothing) {
  TemporaryFolder temp("kcrm-launcher-test-");
  const fs::path log = temp.path() / "log";
  const fs::path relaunch = write_script(temp.path() / "program", "echo relaunched >> '" + log.string() + "'\n");
  const std::string release = "package bytes";
  // Cases: a missing file, a file that cannot run, no command at all, and a file name that climbs
  // out of the installer folder.
  const InstallerStart cases[] = {
      {.command = {(temp.path() / "missing").string()}, .file_name = "release.deb", .relaunch = relaunch},
      {.command = {"/dev/null"}, .file_name = "release.deb", .relaunch = relaunch},
      {.command = {}, .file_name = "release.deb", .relaunch = relaunch},
      {.command = {"/bin/true"}, .file_name = "../release.deb", .relaunch = relaunch},
  };
  for (const auto& start : cases) {
    SCOPED_TRACE(start.command.empty() ? std::string("no command") : start.command.front() + " " + start.file_name);
    auto started =
        start_installer({reinterpret_cast<const unsigned char*>(release.data()), release.size()}, temp.path(), start);
    EXPECT_FALSE(started);
    EXPECT_FALSE(has_installer_folder(temp.path()));
  }
  // A "../release.deb" written one level above an installer folder would land here, so its absence
  // shows that the name was refused before writing.
  EXPECT_FALSE(fs::exists(temp.path() / "release.deb"));
}

}  // namespace
}  // namespace kcrm::update
