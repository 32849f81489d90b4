#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/command_dispatcher.h"
#include "platform/notifier.h"
#include "platform/opener.h"
#include "platform/shell.h"

namespace kcrm::app {

// Whether the permission set lets the page in the window `main` invoke the plugin command;
// `url` is the address of an opener command (empty for the others).
using PluginPermission = std::function<bool(std::string_view command, std::string_view url)>;

struct PluginFacilities {
  platform::Shell& shell;
  platform::Notifier& notifier;
  platform::Opener& opener;
};

using PluginCommand = std::function<platform::InvokeResult(const nlohmann::json& args)>;

// Entry point of every invoke from the page: the own commands go to the dispatcher, plugin
// commands that the permission set allows run on the platform facilities, and everything else is
// refused with a text. A page that is not our own embedded page gets no command at all.
class CommandRouter {
 public:
  CommandRouter(CommandDispatcher& own, PluginPermission permission, PluginFacilities facilities);

  // Runs on the main loop; `reply` is called exactly once (for task commands from a worker).
  void route(std::string_view name, const nlohmann::json& args, platform::PageOrigin origin,
             platform::InvokeReply reply);

  // Adds a command outside the permission set; only automation builds use it for test hooks.
  void add_unchecked_command(std::string name, PluginCommand command);

 private:
  CommandDispatcher& own_;
  PluginPermission permission_;
  std::map<std::string, PluginCommand, std::less<>> plugins_;
  std::map<std::string, PluginCommand, std::less<>> unchecked_;
};

}  // namespace kcrm::app
