#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/db.h"

namespace crmapi::api {

// Column lists and JSON shapes of the shared records, so every area reads and writes them alike.
// Use the column list after SELECT with the table alias shown, then the matching *_json on the row.

// Appointment, alias "a".
inline constexpr std::string_view kAppointmentColumns =
    "a.id, a.starts_at, a.ends_at, a.status, a.client_name, a.phone, a.car_label, a.work_label, a.notes, "
    "a.resource_id, a.master_id, a.customer_id, a.vehicle_id, a.request_id, a.origin, a.price_rub, a.image_path, "
    "a.branch_id";
nlohmann::json appointment_json(const store::Statement& row, int first_column = 0);
// Offset of a.branch_id within kAppointmentColumns.
inline constexpr int kAppointmentBranchColumn = 17;

// Resource, alias "r".
inline constexpr std::string_view kResourceColumns = "r.id, r.name, r.kind, r.active, r.branch_id";
nlohmann::json resource_json(const store::Statement& row, int first_column = 0);

// Lead, alias "l".
inline constexpr std::string_view kLeadColumns =
    "l.id, l.name, l.phone, l.subject, l.car_label, l.source, l.stage, l.assignee_id, l.next_contact_at, "
    "l.appointment_id, l.customer_id, l.vehicle_id, l.notes, l.branch_id, l.lost_reason, l.created_at, l.updated_at";
nlohmann::json lead_json(const store::Statement& row, int first_column = 0);

// A call of a lead, alias "c".
inline constexpr std::string_view kCallColumns =
    "c.id, c.direction, c.outcome, c.notes, c.duration_seconds, c.occurred_at";
nlohmann::json call_json(const store::Statement& row, int first_column = 0);
// The calls of one lead, newest first.
nlohmann::json lead_calls(store::Connection& db, const std::string& station_id, const std::string& lead_id);

// Helpers for nullable columns.
nlohmann::json text_or_null(const store::Statement& row, int column);
nlohmann::json integer_or_null(const store::Statement& row, int column);
nlohmann::json time_or_null(const store::Statement& row, int column);

}  // namespace crmapi::api
