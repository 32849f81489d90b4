// Commands that play the marketplace's other side for the partner cabinet: a client choosing an
// offer, a station's 1C connector redeeming its pairing code, and telling the simulated STOCRM how a
// tenant answers.
#include <iostream>

#include "api/external_crm.h"
#include "app/cli.h"
#include "core/time.h"
#include "store/db.h"

namespace crmapi::app {

namespace {

// Reports a flag that is missing or given empty on stderr and yields nothing; callers call it for
// every required flag before checking any, so one run names all the missing ones.
std::optional<std::string> need(const Flags& flags, const std::string& name) {
  auto value = flags.get(name);
  if (!value || value->empty()) {
    std::cerr << "crm-api: --" << name << " is required\n";
    return std::nullopt;
  }
  return value;
}

}  // namespace

int run_marketplace_accept(const Flags& flags) {
  auto db_path = need(flags, "db");
  auto request = need(flags, "request");
  if (!db_path || !request) return 2;
  // Optional: without --supplier-key the settings below get a null key pointer; when set, the
  // pointer points into this local, which lives until the function returns.
  std::optional<api::suppliers::SecretKey> key;
  if (auto path = flags.get("supplier-key")) {
    auto loaded = api::suppliers::SecretKey::from_file(*path);
    // The comma operator prints first and then returns 2, the exit code used here for bad input; 1
    // is kept for failures once the database is in use.
    if (!loaded) return std::cerr << "crm-api: " << loaded.error() << "\n", 2;
    key = std::move(*loaded);
  }
  try {
    store::Database db(*db_path);
    auto lease = db.lease();
    api::ExternalCrmSettings settings{key ? &*key : nullptr,
                                      flags.get("external-crm-domain").value_or("stocrm.local"), nullptr};
    auto station = api::accept_marketplace_offer(*lease, *request, settings);
    if (!station) return std::cerr << "crm-api: " << station.error() << "\n", 1;
    std::cout << "request " << *request << " booked with station " << *station << std::endl;
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "crm-api: " << error.what() << "\n";
    return 1;
  }
}

int run_onec_connector(const Flags& flags) {
  auto db_path = need(flags, "db");
  auto code = need(flags, "code");
  if (!db_path || !code) return 2;
  // Twelve free intervals unless --slots says otherwise; a value that does not parse or lies
  // outside 0 to 10000 exits with 2.
  auto slots = parse_number(flags.get("slots").value_or("12"));
  if (!slots || *slots < 0 || *slots > 10000) return std::cerr << "crm-api: --slots takes 0 to 10000\n", 2;
  try {
    store::Database db(*db_path);
    auto lease = db.lease();
    auto paired = api::pair_onec_connector(*lease, *code, *slots, core::now_ms());
    if (!paired) return std::cerr << "crm-api: " << paired.error() << "\n", 1;
    // The exchange key is printed only here, together with the provider and the slot count the
    // connector was paired with.
    std::cout << "connector paired for " << paired->provider << ", online with " << *slots << " free intervals\n"
              << "exchange key (kept by the connector, not shown again): " << paired->exchange_key << std::endl;
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "crm-api: " << error.what() << "\n";
    return 1;
  }
}

int run_external_crm_peer(const Flags& flags) {
  auto db_path = need(flags, "db");
  auto tenant = need(flags, "tenant");
  auto mode = need(flags, "mode");
  if (!db_path || !tenant || !mode) return 2;
  try {
    store::Database db(*db_path);
    auto lease = db.lease();
    auto done = api::set_simulated_tenant_mode(*lease, *tenant, *mode);
    // A refusal from set_simulated_tenant_mode exits with 2, as bad input does, not with 1.
    if (!done) return std::cerr << "crm-api: " << done.error() << "\n", 2;
    std::cout << "simulated STOCRM tenant " << *tenant << " now answers " << *mode << std::endl;
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "crm-api: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace crmapi::app
