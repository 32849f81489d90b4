#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/db.h"

namespace crmapi::api {

// How a lead comes in: the leads screen's form, or a call from the station's exchange.
struct NewLead {
  std::string name;
  std::string phone;  // normalised where it could be
  std::string subject;
  std::optional<std::string> car_label;
  std::string source = "MANUAL";
  std::optional<std::string> customer_id;
};

struct NewCall {
  std::string direction;  // INBOUND or OUTBOUND
  std::string outcome;
  std::string notes;
  std::optional<std::int64_t> duration_seconds;
  std::int64_t occurred_at = 0;
};

// Inserts a NEW lead and tells the station; returns its id. Runs inside the caller's transaction.
std::string insert_lead(store::Connection& db, const std::string& station_id, const NewLead& lead);

// Adds a call to a lead's log and touches the lead; returns the call's id.
std::string insert_lead_call(store::Connection& db, const std::string& station_id, const std::string& lead_id,
                             const NewCall& call);

struct PhoneCallPlacement {
  std::string lead_id;
  std::string call_id;
  bool new_lead = false;
};

// A call reported by the exchange: it joins the open lead (not WON or LOST, newest first) with that
// phone, else a new PHONE lead tied to the station's customer with that phone.
PhoneCallPlacement place_phone_call(store::Connection& db, const std::string& station_id, const std::string& phone,
                                    const NewCall& call);

}  // namespace crmapi::api
