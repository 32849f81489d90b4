// The built-in simulated STOCRM: a peer with its own records (one per tenant and export id) that
// answers as each tenant was told: accept, refuse, or take the lead and never answer.
#include "api/external_crm.h"

#include <nlohmann/json.hpp>

#include "core/time.h"

namespace crmapi::api {

namespace {

// Answers each send by the mode stored for the target tenant in simulated_crm_tenants, so one
// process can act as several tenants that each behave differently.
class SimulatedStocrm final : public ExternalCrmAdapter {
 public:
  Delivery send(store::Connection& db, const StocrmTarget& target, const Booking& booking) const override {
    // A target without a SID or with a board id below 1 is refused before the tenant's mode is
    // looked up and before anything is recorded.
    if (target.sid.empty() || target.board_id < 1) return Delivery::Refused;
    std::string mode = "ACCEPT";
    {
      auto query = db.prepare("SELECT mode FROM simulated_crm_tenants WHERE tenant_host = ?1");
      query.bind(1, target.tenant_host);
      // A tenant with no mode row keeps the default, so an unconfigured tenant accepts.
      if (query.step()) mode = query.text(0);
    }
    if (mode == "REFUSE") return Delivery::Refused;
    nlohmann::json payload = {{"BOARD_ID", target.board_id}, {"TITLE", booking.title},
                              {"NAME", booking.client_name}, {"PHONE", booking.client_phone},
                              {"REQUEST_ID", booking.request_id}, {"SCHEDULED_AT", core::iso_moscow(booking.scheduled_at)}};
    // INSERT OR IGNORE means that when a resend hits a record that already exists, the first
    // payload stays and no error is raised.
    db.prepare(
          "INSERT OR IGNORE INTO simulated_crm_records (tenant_host, export_id, payload, received_at) "
          "VALUES (?1, ?2, ?3, ?4)")
        .bind(1, target.tenant_host)
        .bind(2, booking.export_id)
        .bind(3, payload.dump())
        .bind(4, core::now_ms())
        .run();
    // SILENT still stores the record but reports NoAnswer, so the peer holds the lead while the
    // sender believes no answer came.
    return mode == "SILENT" ? Delivery::NoAnswer : Delivery::Accepted;
  }
};

}  // namespace

const ExternalCrmAdapter& stocrm_adapter() {
  // A function-local static gives one shared adapter, built on first use.
  static const SimulatedStocrm adapter;
  return adapter;
}

kcrm::Result<void> set_simulated_tenant_mode(store::Connection& db, const std::string& tenant_host,
                                             const std::string& mode) {
  // The check is case-sensitive: "accept" fails, and nothing is written.
  if (mode != "ACCEPT" && mode != "REFUSE" && mode != "SILENT") return kcrm::fail("mode is ACCEPT, REFUSE or SILENT");
  // The upsert replaces any earlier mode for the tenant, so the latest call decides how it
  // answers.
  db.prepare(
        "INSERT INTO simulated_crm_tenants (tenant_host, mode) VALUES (?1, ?2) "
        "ON CONFLICT (tenant_host) DO UPDATE SET mode = excluded.mode")
      .bind(1, tenant_host)
      .bind(2, mode)
      .run();
  return {};
}

}  // namespace crmapi::api
