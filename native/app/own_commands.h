#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/command_dispatcher.h"
#include "app/task_runtime.h"
#include "app/updater.h"
#include "relay/relay.h"
#include "vault/session_vault.h"

namespace kcrm::app {

inline constexpr std::string_view kUpdaterUnavailable = "Updater unavailable";

// What the own commands run on. Everything must outlive the dispatcher.
struct OwnCommandServices {
  const relay::Relay& relay;
  const vault::SessionVault& vault;
  TaskRuntime& runtime;
  HostControl& host;
  Updater* updater = nullptr;  // none: the update commands answer kUpdaterUnavailable
};

std::unique_ptr<CommandDispatcher> make_command_dispatcher(OwnCommandServices services);

// The one argument-error text: "invalid args `<key>` for command `<command>`: <detail>".
std::string argument_error(std::string_view command, std::string_view key, std::string_view detail);

}  // namespace kcrm::app
