/*
 * Turns launch arguments into LaunchOptions and writes the --help text; both depend on whether
 * --automation exists in this build.
 */
#include "app/command_line.h"

namespace kcrm::app {

Result<LaunchOptions> parse_command_line(const std::vector<std::string>& args, AutomationOption automation) {
  LaunchOptions options;
  std::string refused;
  for (const auto& arg : args) {
    // --help returns at once, even after a refused argument, so {"x", "-h"} shows help.
    if (arg == "--help" || arg == "-h") return LaunchOptions{.action = LaunchAction::ShowHelp};
    if (arg == "--version") {
      options.action = LaunchAction::ShowVersion;
    } else if (arg == "--automation" && automation == AutomationOption::Known) {
      options.automation = true;
    } else if (refused.empty()) {
      refused = arg.starts_with('-') ? "unknown option '" + arg + "'" : "unexpected argument '" + arg + "'";
    }
  }
  if (!refused.empty()) return fail(std::move(refused));
  return options;
}

std::string usage_text(std::string_view program, std::string_view product_name, AutomationOption automation) {
  std::string text = "Usage: " + std::string(program) + " [OPTION]\n";
  text += "Starts " + std::string(product_name) + ", or shows its window when it already runs.\n\n";
  text += "  -h, --help        show this help and exit\n";
  text += "      --version     show the version and exit\n";
  if (automation == AutomationOption::Known) {
    text += "      --automation  accept a WebDriver session (development builds)\n";
  }
  return text;
}

}  // namespace kcrm::app
