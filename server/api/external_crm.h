#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/supplier_secrets.h"
#include "base/result.h"
#include "store/db.h"

namespace crmapi::api {

// A won booking as the external CRM receives it. The export id travels with it, so the peer keeps
// one record per export however often it is sent.
struct Booking {
  std::string export_id;
  std::string request_id;
  std::string title;
  std::string client_name;
  std::string client_phone;
  std::int64_t scheduled_at = 0;
};

struct StocrmTarget {
  std::string tenant_host;
  std::int64_t board_id = 0;
  std::string sid;
};

enum class Delivery { Accepted, Refused, NoAnswer };

// One external CRM's protocol. A send is made outside any transaction and may take as long as the
// peer does; throwing counts as no answer.
class ExternalCrmAdapter {
 public:
  virtual ~ExternalCrmAdapter() = default;
  virtual Delivery send(store::Connection& db, const StocrmTarget& target, const Booking& booking) const = 0;
};

// The STOCRM adapter. Until the vendor's API is plugged in, the built-in simulated STOCRM serves it:
// it keeps its records per tenant and export id and can be told to refuse or to stay silent.
const ExternalCrmAdapter& stocrm_adapter();

// What a hand-over needs from the server's configuration.
struct ExternalCrmSettings {
  const suppliers::SecretKey* key = nullptr;  // opens the STOCRM SID
  std::string domain;                         // STOCRM tenants are its subdomains
  const ExternalCrmAdapter* stocrm = nullptr;  // the built-in one when not set
};

// Tells the simulated STOCRM how a tenant answers: ACCEPT, REFUSE or SILENT.
kcrm::Result<void> set_simulated_tenant_mode(store::Connection& db, const std::string& tenant_host,
                                             const std::string& mode);

// "<subdomain>.<domain>" from what was typed: trimmed, lower case, without "http://"/"https://" and a
// trailing "/"; nothing when it is no single-label subdomain of the domain.
std::optional<std::string> normalise_tenant_host(std::string_view typed, std::string_view domain);

// A booking the station won, recorded as a hand-over inside the caller's transaction: a STOCRM one
// waits SENDING for send_hand_over after the commit, a 1C one QUEUED for the connector. Gives the
// export to send; nothing without a connection, for 1C, or when the request was handed over already.
std::optional<std::string> record_hand_over(store::Connection& db, const std::string& station_id,
                                            const std::string& request_id);

// Sends a SENDING STOCRM hand-over under its export id and records the answer: SENT_LEAD, FAILED when
// refused, NEEDS_REVIEW when no answer came (never sent again by itself). Runs outside any
// transaction, so a slow or silent peer holds no booking back.
void send_hand_over(store::Connection& db, const std::string& export_id, const ExternalCrmSettings& settings);

// The client chose the cheapest open offer on the request: the offer is accepted, the others
// rejected, the request BOOKED and committed, then handed over. Gives the winning station's id.
kcrm::Result<std::string> accept_marketplace_offer(store::Connection& db, const std::string& request_id,
                                                   const ExternalCrmSettings& settings);

struct PairedConnector {
  std::string provider;
  std::string exchange_key;  // the connector's key for its exchange calls; only its hash is kept
};

// The station's 1C connector redeems a pairing code: the connection is CONFIGURED, the agent online
// with its free intervals, the queued hand-overs confirmed, and a new exchange key issued. Codes are
// single-use and expire.
kcrm::Result<PairedConnector> pair_onec_connector(store::Connection& db, const std::string& code,
                                                  std::int64_t slot_count, std::int64_t now_ms);

}  // namespace crmapi::api
