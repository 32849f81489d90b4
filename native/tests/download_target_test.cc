/*
 * Checks the helpers that decide where a download is saved. safe_download_name reduces a
 * page-suggested name to a bare file name, and automation_download_folder picks the Downloads
 * folder under a given home. free_download_path joins a folder and a name, numbering the name
 * until an existence callback reports it free. free_download_path makes the name safe first, so
 * even a "../../" name lands inside the given folder.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/download_target.h"

namespace {

using kcrm::platform::automation_download_folder;
using kcrm::platform::free_download_path;
using kcrm::platform::kMaxDownloadNameBytes;
using kcrm::platform::safe_download_name;

TEST(DownloadTarget, PageSuggestedNamesCannotLeaveTheFolderOrHideTheFile) {
  struct Case {
    std::string suggested;
    std::string saved;
  };
  const Case cases[] = {
      {"kalderovin-finance-2026-12-01-2026-12-13.csv", "kalderovin-finance-2026-12-01-2026-12-13.csv"},
      {"Отчёт по выручке.csv", "Отчёт по выручке.csv"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\Windows\\win.ini", "win.ini"},
      {"folder/", "download"},
      {"..", "download"},
      {".", "download"},
      {" . ", "download"},
      {"", "download"},
      {".hidden.csv", "hidden.csv"},
      {"report.csv.", "report.csv"},
      {"report.csv  ", "report.csv"},
      {std::string("a\nb\tc\x7f\x01.csv"), "abc.csv"},
      {std::string("\r\n"), "download"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(safe_download_name(c.suggested), c.saved) << c.suggested;
  }
}

// Each saved name must fit kMaxDownloadNameBytes, keep its first character and its extension, and
// be cut only between UTF-8 characters. In the third row the 100-character "extension" counts as
// part of the name, so the result is simply the first kMaxDownloadNameBytes bytes.
TEST(DownloadTarget, OverlongNamesAreCutOnACharacterBoundaryKeepingTheExtension) {
  struct Case {
    std::string suggested;
    std::string extension;
  };
  const Case cases[] = {
      {std::string(300, 'a') + ".csv", ".csv"},
      // Two-byte letters: an odd cut would split one.
      {"ж" + [] {
         std::string text;
         for (int i = 0; i < 150; ++i) text += "щ";
         return text;
       }() + ".json",
       ".json"},
      // An "extension" longer than an extension is part of the name.
      {std::string(150, 'b') + "." + std::string(100, 'c'), ""},
  };
  for (const Case& c : cases) {
    const std::string saved = safe_download_name(c.suggested);
    EXPECT_LE(saved.size(), kMaxDownloadNameBytes) << c.suggested;
    EXPECT_EQ(saved.substr(0, 1), c.suggested.substr(0, 1));
    EXPECT_TRUE(saved.ends_with(c.extension)) << saved;
    if (c.extension.empty()) {
      EXPECT_EQ(saved, c.suggested.substr(0, kMaxDownloadNameBytes));
    }
    // Every character is whole: the saved name is the original's text minus a middle part.
    const std::string stem = saved.substr(0, saved.size() - c.extension.size());
    EXPECT_EQ(c.suggested.substr(0, stem.size()), stem);
    // Looks at the byte just after the kept stem. A UTF-8 continuation byte has top bits 10
    // (masked value 0x80), so a stem ending just before one would have split a character.
    EXPECT_NE(static_cast<unsigned char>(c.suggested[stem.size()]) & 0xc0, 0x80) << "cut inside a character";
  }
}

// home must be absolute. A trailing slash is not doubled, "/" gives "/Downloads", and an empty or
// relative home is refused.
TEST(DownloadTarget, AutomatedRunsSaveIntoTheHomeDownloadsFolder) {
  struct Case {
    const char* home;
    const char* folder;  // nullptr: refused
  };
  const Case cases[] = {
      {"/tmp/kcrm-e2e.1/home", "/tmp/kcrm-e2e.1/home/Downloads"},
      {"/home/user/", "/home/user/Downloads"},
      {"/", "/Downloads"},
      {"", nullptr},
      {"relative/home", nullptr},
  };
  for (const Case& c : cases) {
    const auto folder = automation_download_folder(c.home);
    if (c.folder) {
      ASSERT_TRUE(folder.ok()) << c.home;
      EXPECT_EQ(*folder, c.folder);
    } else {
      EXPECT_FALSE(folder.ok()) << c.home;
    }
  }
}

// Numbering starts at 1 and goes before the extension, or at the end when there is none. Any path
// the callback reports as existing is skipped, so no existing file is chosen.
TEST(DownloadTarget, ATakenNameGetsTheFirstFreeNumberAndNothingIsReplaced) {
  struct Case {
    std::set<std::string> existing;
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {{}, "report.csv", "/d/report.csv"},
      {{"/d/report.csv"}, "report.csv", "/d/report (1).csv"},
      {{"/d/report.csv", "/d/report (1).csv", "/d/report (2).csv"}, "report.csv", "/d/report (3).csv"},
      {{"/d/README"}, "README", "/d/README (1)"},
      // The name is made safe before it is checked.
      {{"/d/passwd"}, "../../etc/passwd", "/d/passwd (1)"},
  };
  for (const Case& c : cases) {
    const auto path = free_download_path("/d", c.name, [&](const std::string& p) { return c.existing.contains(p); });
    ASSERT_TRUE(path.ok()) << c.name;
    EXPECT_EQ(*path, c.path);
  }

  // A numbered copy of a name at the length limit stays within it.
  const std::string longest = std::string(kMaxDownloadNameBytes - 4, 'x') + ".csv";
  const auto numbered = free_download_path("/d/", longest, [&](const std::string& p) { return p == "/d/" + longest; });
  ASSERT_TRUE(numbered.ok());
  EXPECT_TRUE(numbered->ends_with(" (1).csv")) << *numbered;
  EXPECT_LE(numbered->size() - 3, kMaxDownloadNameBytes);

  // No path is returned when every candidate exists, or when the folder is relative.
  EXPECT_FALSE(free_download_path("/d", "a.csv", [](const std::string&) { return true; }).ok());
  EXPECT_FALSE(free_download_path("downloads", "a.csv", [](const std::string&) { return false; }).ok());
}

}  // namespace
