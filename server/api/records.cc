#include "api/records.h"

#include "core/time.h"

namespace crmapi::api {

using nlohmann::json;

json text_or_null(const store::Statement& row, int column) {
  if (row.is_null(column)) return nullptr;
  return row.text(column);
}

json integer_or_null(const store::Statement& row, int column) {
  if (row.is_null(column)) return nullptr;
  return row.integer(column);
}

json time_or_null(const store::Statement& row, int column) {
  if (row.is_null(column)) return nullptr;
  return core::iso_moscow(row.integer(column));
}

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

}  // namespace crmapi::api
