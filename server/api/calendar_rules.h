#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/db.h"

namespace crmapi::api {

// True while an external CRM runs the station's bookings and the built-in calendar must not write.
bool external_crm_blocks(store::Connection& db, const std::string& station_id);

// Whether a live appointment other than `except_id` overlaps [starts, ends) on the bay or with the
// master. Call inside the write transaction that then stores the interval.
bool interval_taken(store::Connection& db, const std::string& station_id, const std::string& bay_id,
                    const std::optional<std::string>& master_id, std::int64_t starts_at, std::int64_t ends_at,
                    const std::string& except_id = {});

enum class ResourceKind { Bay, Master };
// An active resource of that kind in the station.
bool active_resource(store::Connection& db, const std::string& station_id, const std::string& id, ResourceKind kind);

// Moves a lead to a stage and writes the change into its stage history.
void set_lead_stage(store::Connection& db, const std::string& station_id, const std::string& lead_id,
                    const std::string& from_stage, const std::string& to_stage, const std::optional<std::string>& reason,
                    const std::string& user_id);

// A cancelled appointment gives its open lead back to the pipeline: the lead loses the appointment and
// returns from "booked" or "in work" to the stage it had before it was booked. A lead whose work order
// goes on, and a closed lead, keep theirs.
void release_lead_of_cancelled(store::Connection& db, const std::string& station_id, const std::string& appointment_id,
                               const std::string& user_id);

}  // namespace crmapi::api
