// The arguments kalderovin-crm accepts: what each start does and what it refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

using kcrm::app::AutomationOption;
using kcrm::app::LaunchAction;
using kcrm::app::parse_command_line;

// Expected outcome of one accepted argument list. automation tells the parser whether this build
// knows --automation, action is the expected launch action, and automation_on is the expected
// automation flag.
struct Accepted {
  std::vector<std::string> args;
  AutomationOption automation;
  LaunchAction action;
  bool automation_on;
};

// The rows show that a repeated --automation is accepted and that --version and --help work even
// in a build without automation. They also show that -h is the short form of --help.
TEST(CommandLine, AcceptsTheKnownOptions) {
  const Accepted cases[] = {
      {{}, AutomationOption::Known, LaunchAction::Run, false},
      {{"--automation"}, AutomationOption::Known, LaunchAction::Run, true},
      // A restart or a second launch passes the same arguments again.
      {{"--automation", "--automation"}, AutomationOption::Known, LaunchAction::Run, true},
      {{"--version"}, AutomationOption::Unknown, LaunchAction::ShowVersion, false},
      {{"--help"}, AutomationOption::Unknown, LaunchAction::ShowHelp, false},
      {{"-h"}, AutomationOption::Known, LaunchAction::ShowHelp, false},
      // Help wins over everything, even a refused option before it.
      {{"--bogus", "--help"}, AutomationOption::Known, LaunchAction::ShowHelp, false},
      {{"--version", "--help"}, AutomationOption::Known, LaunchAction::ShowHelp, false},
  };
  // Each row is parsed independently, and the argument list is printed on failure because rows
  // carry no name.
  for (const auto& c : cases) {
    auto parsed = parse_command_line(c.args, c.automation);
    ASSERT_TRUE(parsed) << ::testing::PrintToString(c.args) << ": " << parsed.error();
    EXPECT_EQ(parsed->action, c.action) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed->automation, c.automation_on) << ::testing::PrintToString(c.args);
  }
}

// A refusal message names the offending argument. An option with an extra suffix, such as
// "--versions" or "--automation=1", is refused rather than matched by prefix. A bare word is an
// unexpected argument, not an option. Unlike --help, a valid --version does not rescue a later
// unknown option.
TEST(CommandLine, RefusesWhatItDoesNotKnowNamingIt) {
  const struct {
    std::vector<std::string> args;
    AutomationOption automation;
    std::string error;
  } cases[] = {
      {{"--bogus"}, AutomationOption::Known, "unknown option '--bogus'"},
      {{"--versions"}, AutomationOption::Known, "unknown option '--versions'"},
      {{"--version", "-x"}, AutomationOption::Known, "unknown option '-x'"},
      {{"orders.csv"}, AutomationOption::Known, "unexpected argument 'orders.csv'"},
      // A build without automation support does not know the option at all.
      {{"--automation"}, AutomationOption::Unknown, "unknown option '--automation'"},
      {{"--automation=1"}, AutomationOption::Known, "unknown option '--automation=1'"},
  };
  // ASSERT_FALSE ends the whole test at the first row that parses, so later rows run only while
  // earlier ones are refused.
  for (const auto& c : cases) {
    auto parsed = parse_command_line(c.args, c.automation);
    ASSERT_FALSE(parsed) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.error(), c.error);
  }
}

// Both texts must show the usage line with the program name and --version. Only the text for a
// build that knows automation may mention --automation.
TEST(CommandLine, HelpNamesAutomationOnlyWhereTheBuildHasIt) {
  const auto with = kcrm::app::usage_text("kalderovin-crm", "КАЛДЕРОВИН CRM", AutomationOption::Known);
  const auto without = kcrm::app::usage_text("kalderovin-crm", "КАЛДЕРОВИН CRM", AutomationOption::Unknown);
  for (const auto* text : {&with, &without}) {
    EXPECT_NE(text->find("Usage: kalderovin-crm"), std::string::npos);
    EXPECT_NE(text->find("--version"), std::string::npos);
  }
  EXPECT_NE(with.find("--automation"), std::string::npos);
  EXPECT_EQ(without.find("--automation"), std::string::npos);
}

}  // namespace
