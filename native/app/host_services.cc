#include "app/host_services.h"

#include "app/own_commands.h"

namespace kcrm::app {

// Members are built in declaration order, so cancellation_ and store_ exist before vault_ and
// relay_ use them, and dispatcher_ comes last, over the runtime_ and updater_ above.
HostServices::HostServices(const config::AppContext& context, HostControl& host)
    : store_(platform::make_system_credential_store()),
      vault_(*store_, std::string(context.identity.identifier)),
      relay_({context.network.crm_api_origin, context.network.web_crm_origin, context.network.extra_ca_pem}, vault_,
             &cancellation_),
      updater_(update::updater_settings_for(context, &cancellation_), host),
      dispatcher_(make_command_dispatcher({relay_, vault_, runtime_, host, &updater_})) {}

}  // namespace kcrm::app
