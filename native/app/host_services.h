#pragma once

#include <memory>

#include "app/command_dispatcher.h"
#include "app/task_runtime.h"
#include "config/app_context.h"
#include "net/cancellation.h"
#include "platform/credential_store.h"
#include "relay/relay.h"
#include "update/command_updater.h"
#include "vault/session_vault.h"

namespace kcrm::app {

// What the own commands run on in the desktop process: the system credential store, the session
// vault, the relay, the signed-update engine, the task runtime and the dispatcher. Members are destroyed in reverse order,
// so running tasks finish before the relay and the vault go away.
class HostServices {
 public:
  HostServices(const config::AppContext& context, HostControl& host);

  CommandDispatcher& dispatcher() { return *dispatcher_; }

  // Aborts the relayed calls and update downloads in flight, and every later one: the process is
  // ending, so the runtime's workers finish at once.
  void abort_calls() { cancellation_.cancel(); }

 private:
  net::Cancellation cancellation_;
  std::unique_ptr<platform::CredentialStore> store_;
  vault::SessionVault vault_;
  relay::Relay relay_;
  update::CommandUpdater updater_;
  TaskRuntime runtime_;
  std::unique_ptr<CommandDispatcher> dispatcher_;
};

}  // namespace kcrm::app
