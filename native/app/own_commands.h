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

// Wiring in the entry point (everything below must outlive the dispatcher):
//
//   auto context = app::build_context_on_startup_thread();          // app/startup_thread.h
//   auto store = platform::make_system_credential_store();          // platform/credential_store.h
//   vault::SessionVault vault(*store, std::string(context->identity.identifier));
//   relay::Relay relay({context->network.crm_api_origin, context->network.web_crm_origin,
//                       context->network.extra_ca_pem}, vault);
//   app::TaskRuntime runtime;
//   auto dispatcher = app::make_command_dispatcher({.relay = relay, .vault = vault, .runtime = runtime,
//                                                   .host = host, .updater = nullptr});
//
// What the own commands run on.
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
