#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace kcrm::app {

// The outcome of one own command: its result (object members in the order set), or the one
// rejection text the page receives.
using CommandResult = Result<nlohmann::ordered_json>;

// Called exactly once per dispatch; for task commands it is called on a runtime worker thread,
// so the shell must post the answer back to its main loop itself.
using CommandReply = std::function<void(CommandResult)>;

enum class CommandThread { Main, Task };

// Host actions that only the shell can perform (the dispatcher never touches the window itself).
class HostControl {
 public:
  virtual ~HostControl() = default;
  // Removes the tray icon, hides the windows, starts the same executable again and exits.
  virtual void restart() = 0;
  // Ends the process with the given code (used after an update installer was started).
  virtual void exit_process(int code) = 0;
};

// The five own commands of the host: crm_api_request, crm_clear_session, check_desktop_update,
// install_desktop_update, restart_desktop_app. Names are matched byte for byte.
class CommandDispatcher {
 public:
  virtual ~CommandDispatcher() = default;

  static bool is_own_command(std::string_view name);
  // Where the command runs: Main (synchronously, reply before dispatch returns) or Task (runtime).
  static CommandThread thread_of(std::string_view name);

  // Runs the own command `name` with its argument object. A missing or mistyped argument is
  // rejected with the argument-error text before any command logic runs.
  virtual void dispatch(std::string_view name, const nlohmann::json& args, CommandReply reply) = 0;
};

}  // namespace kcrm::app
