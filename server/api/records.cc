/*
 * Turns rows read with the column lists declared in the header into the JSON objects the API
 * returns. Each builder reads columns by offset from a first column, so the same builder works
 * whether the record's columns start a SELECT or follow other columns. Nullable columns go through
 * the *_or_null helpers and become JSON null instead of an empty string or zero. Millisecond
 * timestamps become text through core::iso_moscow. lead_calls is the one function here that runs a
 * query itself.
 */
#include "api/records.h"

#include "core/time.h"

namespace crmapi::api {

using nlohmann::json;

// Checks for SQL NULL first, so an absent value reaches the client as null rather than as the
// empty text a NULL column would read as.
json text_or_null(const store::Statement& row, int column) {
  if (row.is_null(column)) return nullptr;
  return row.text(column);
}

json integer_or_null(const store::Statement& row, int column) {
  if (row.is_null(column)) return nullptr;
  return row.integer(column);
}

// Same as integer_or_null, but the stored milliseconds are formatted through iso_moscow, so an
// unset time is null instead of a formatted zero.
json time_or_null(const store::Statement& row, int column) {
  if (row.is_null(column)) return nullptr;
  return core::iso_moscow(row.integer(column));
}

// The offsets c through c + 17 must follow the order of kAppointmentColumns; for example, with c =
// 3 the status is read from column 6.
json appointment_json(const store::Statement& row, int c) {
  return {{"id", row.text(c)},
          {"startsAt", core::iso_moscow(row.integer(c + 1))},
          {"endsAt", core::iso_moscow(row.integer(c + 2))},
          {"status", row.text(c + 3)},
          {"clientName", row.text(c + 4)},
          {"phone", row.text(c + 5)},
          {"carLabel", row.text(c + 6)},
          {"workLabel", row.text(c + 7)},
          {"notes", row.text(c + 8)},
          {"resourceId", row.text(c + 9)},
          {"masterId", text_or_null(row, c + 10)},
          {"customerId", text_or_null(row, c + 11)},
          {"vehicleId", text_or_null(row, c + 12)},
          {"requestId", text_or_null(row, c + 13)},
          {"origin", row.text(c + 14)},
          {"priceRub", integer_or_null(row, c + 15)},
          {"imagePath", row.text(c + 16)},
          {"branchId", text_or_null(row, c + 17)}};
}

json resource_json(const store::Statement& row, int c) {
  // active is stored as an integer and any non-zero value reads as true.
  return {{"id", row.text(c)},
          {"name", row.text(c + 1)},
          {"kind", row.text(c + 2)},
          {"active", row.integer(c + 3) != 0},
          {"branchId", text_or_null(row, c + 4)}};
}

json lead_json(const store::Statement& row, int c) {
  return {{"id", row.text(c)},
          {"name", row.text(c + 1)},
          {"phone", row.text(c + 2)},
          {"subject", row.text(c + 3)},
          {"carLabel", text_or_null(row, c + 4)},
          {"source", row.text(c + 5)},
          {"stage", row.text(c + 6)},
          {"assigneeId", text_or_null(row, c + 7)},
          {"nextContactAt", time_or_null(row, c + 8)},
          {"appointmentId", text_or_null(row, c + 9)},
          {"customerId", text_or_null(row, c + 10)},
          {"vehicleId", text_or_null(row, c + 11)},
          {"notes", text_or_null(row, c + 12)},
          {"branchId", text_or_null(row, c + 13)},
          {"lostReason", text_or_null(row, c + 14)},
          {"createdAt", core::iso_moscow(row.integer(c + 15))},
          {"updatedAt", core::iso_moscow(row.integer(c + 16))}};
}

// durationSeconds may be null, while occurredAt is always formatted, so the column must hold a
// value.
json call_json(const store::Statement& row, int c) {
  return {{"id", row.text(c)},
          {"direction", row.text(c + 1)},
          {"outcome", row.text(c + 2)},
          {"notes", row.text(c + 3)},
          {"durationSeconds", integer_or_null(row, c + 4)},
          {"occurredAt", core::iso_moscow(row.integer(c + 5))}};
}

// Filtering on station_id as well as lead_id means a lead id from another station yields an empty
// array. Calls with equal occurred_at are ordered by id, so the order is stable between requests.
json lead_calls(store::Connection& db, const std::string& station_id, const std::string& lead_id) {
  json calls = json::array();
  auto query = db.prepare("SELECT " + std::string(kCallColumns) +
                          " FROM lead_calls c WHERE c.lead_id = ?1 AND c.station_id = ?2 "
                          "ORDER BY c.occurred_at DESC, c.id");
  query.bind(1, lead_id).bind(2, station_id);
  while (query.step()) calls.push_back(call_json(query));
  return calls;
}

}  // namespace crmapi::api
