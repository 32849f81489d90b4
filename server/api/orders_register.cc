// The register of work orders: every order of the station, newest first, with only the fields the
// screens that list orders read, written straight into the answer's text.
#include <charconv>

#include "api/orders_model.h"
#include "api/row_writer.h"
#include "core/json_writer.h"
#include "core/time.h"

namespace crmapi::api::orders {

namespace {

// Rough size of one order in the answer, so the text grows without copying.
constexpr std::size_t kBytesPerOrder = 640;

// One index seek per order for its lines ("KIND amount" pairs) and one for its payments journal (the
// journal, not the order's kept sum, as the card shows it); covering indexes answer both without
// touching the tables.
constexpr std::string_view kRegisterQuery =
    "SELECT w.id, w.number, w.status, w.created_at, w.appointment_id, w.discount_rub,"
    " (SELECT group_concat(kind || ' ' || CAST(ROUND(quantity * price_rub) AS INTEGER))"
    "   FROM work_order_lines l WHERE l.order_id = w.id),"
    " (SELECT COALESCE(SUM(CASE WHEN kind = 'REFUND' THEN -amount_rub ELSE amount_rub END), 0)"
    "   FROM work_order_payments p WHERE p.order_id = w.id),"
    " a.id, a.starts_at, a.client_name, a.phone, a.car_label, a.work_label, a.image_path, a.master_id,"
    " a.resource_id, a.vehicle_id, a.branch_id"
    " FROM work_orders w LEFT JOIN appointments a ON a.id = w.appointment_id AND a.station_id = w.station_id"
    " WHERE w.station_id = ?1 ORDER BY w.created_at DESC, w.number DESC";

// Columns of kRegisterQuery.
enum Column : int {
  kId, kNumber, kStatus, kCreatedAt, kAppointmentId, kDiscount, kLines, kPaid,
  kAppointment, kStartsAt, kClientName, kPhone, kCarLabel, kWorkLabel, kImagePath, kMasterId,
  kResourceId, kVehicleId, kBranchId,
};

// The embedded appointment: the fields the register's columns, search and filters read.
void write_appointment(core::JsonWriter& out, const store::Statement& row) {
  out.begin_object()
      .field("id", row.text(kAppointment))
      .field("startsAt", core::iso_moscow(row.integer(kStartsAt)))
      .field("clientName", row.text(kClientName))
      .field("phone", row.text(kPhone))
      .field("carLabel", row.text(kCarLabel))
      .field("workLabel", row.text(kWorkLabel))
      .field("imagePath", row.text(kImagePath));
  write_text_or_null(out, "masterId", row, kMasterId);
  out.field("resourceId", row.text(kResourceId));
  write_text_or_null(out, "vehicleId", row, kVehicleId);
  out.end_object();
}

// Lines carry only their kind, works first, then parts: the register counts them; the preview loads
// the full order. `lines` is "KIND amount,KIND amount,..."; returns the lines' sum.
std::int64_t write_lines(core::JsonWriter& out, std::string_view lines) {
  std::int64_t sum = 0;
  out.begin_array();
  for (std::string_view kind : {std::string_view("WORK"), std::string_view("PART")}) {
    std::string_view rest = lines;
    while (!rest.empty()) {
      std::size_t comma = rest.find(',');
      std::string_view line = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      std::size_t space = line.find(' ');
      if (line.substr(0, space) != kind) continue;
      std::int64_t amount = 0;
      if (space != std::string_view::npos) std::from_chars(line.data() + space + 1, line.data() + line.size(), amount);
      sum += amount;
      out.begin_object().field("kind", kind).end_object();
    }
  }
  out.end_array();
  return sum;
}

}  // namespace

std::string register_json(store::Connection& db, const std::string& station_id) {
  std::size_t count = 0;
  {
    auto counted = db.prepare("SELECT COUNT(*) FROM work_orders WHERE station_id = ?1");
    counted.bind(1, station_id);
    if (counted.step()) count = static_cast<std::size_t>(counted.integer(0));
    counted.run();
  }
  core::JsonWriter out(count * kBytesPerOrder);
  auto query = db.prepare(kRegisterQuery);
  query.bind(1, station_id);
  out.begin_array();
  while (query.step()) {
    bool has_appointment = !query.is_null(kAppointment);
    out.begin_object()
        .field("id", query.text(kId))
        .field("number", query.integer(kNumber))
        .field("status", query.text(kStatus))
        .field("createdAt", core::iso_moscow(query.integer(kCreatedAt)))
        .field("appointmentId", query.text(kAppointmentId));
    out.key("appointment");
    if (has_appointment) {
      write_appointment(out, query);
    } else {
      out.null();
    }
    out.key("branchId");
    if (has_appointment && !query.is_null(kBranchId)) {
      out.value(query.text(kBranchId));
    } else {
      out.null();
    }
    out.key("lines");
    std::int64_t lines_rub = write_lines(out, query.text(kLines));
    Totals totals = make_totals(Sums{lines_rub, 0, 0, query.integer(kDiscount), query.integer(kPaid)});
    out.key("totals").begin_object().field("totalRub", totals.total_rub).field("dueRub", totals.due_rub).end_object();
    out.end_object();
  }
  out.end_array();
  return out.take();
}

}  // namespace crmapi::api::orders
