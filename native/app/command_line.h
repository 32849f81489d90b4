#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kcrm::app {

// What a start of kalderovin-crm was asked to do.
enum class LaunchAction { Run, ShowVersion, ShowHelp };
enum class AutomationOption { Known, Unknown };

struct LaunchOptions {
  LaunchAction action = LaunchAction::Run;
  bool automation = false;  // --automation: accept a WebDriver session (builds with automation only)
};

// Reads the arguments after the program name. --help and --version win over everything else;
// an unknown option or a stray argument is an error whose text names it.
Result<LaunchOptions> parse_command_line(const std::vector<std::string>& args, AutomationOption automation);

// The text of --help for this build.
std::string usage_text(std::string_view program, std::string_view product_name, AutomationOption automation);

// The exit code of a start refused for its arguments.
inline constexpr int kUsageExitCode = 2;

}  // namespace kcrm::app
