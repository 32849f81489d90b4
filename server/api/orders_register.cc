// The register of work orders: every order of the station, newest first, with only the fields the
// screens that list orders read, written straight into the answer's text.
#include "api/orders_model.h"
#include "core/json_writer.h"
#include "core/time.h"

namespace crmapi::api::orders {

namespace {

// Rough size of one order in the answer, so the text grows without copying.
constexpr std::size_t kBytesPerOrder = 640;

constexpr std::string_view kRegisterQuery =
    "SELECT w.id, w.number, w.status, w.created_at, w.appointment_id, w.discount_rub,"
    " (SELECT group_concat(kind) FROM work_order_lines l WHERE l.order_id = w.id),"
    " (SELECT COALESCE(SUM(CAST(ROUND(quantity * price_rub) AS INTEGER)), 0) FROM work_order_lines l"
    "   WHERE l.order_id = w.id),"
    " (SELECT COALESCE(SUM(CASE WHEN kind = 'REFUND' THEN -amount_rub ELSE amount_rub END), 0)"
    "   FROM work_order_payments p WHERE p.order_id = w.id),"
    " a.id, a.starts_at, a.client_name, a.phone, a.car_label, a.work_label, a.image_path, a.master_id,"
    " a.resource_id, a.vehicle_id, a.branch_id"
    " FROM work_orders w LEFT JOIN appointments a ON a.id = w.appointment_id AND a.station_id = w.station_id"
    " WHERE w.station_id = ?1 ORDER BY w.created_at DESC, w.number DESC";

void text_or_null(core::JsonWriter& out, std::string_view name, const store::Statement& row, int column) {
  out.key(name);
  if (row.is_null(column)) {
    out.null();
  } else {
    out.value(row.text(column));
  }
}

// The embedded appointment: the fields the register's columns, search and filters read.
void write_appointment(core::JsonWriter& out, const store::Statement& row) {
  out.begin_object()
      .field("id", row.text(9))
      .field("startsAt", core::iso_moscow(row.integer(10)))
      .field("clientName", row.text(11))
      .field("phone", row.text(12))
      .field("carLabel", row.text(13))
      .field("workLabel", row.text(14))
      .field("imagePath", row.text(15));
  text_or_null(out, "masterId", row, 16);
  out.field("resourceId", row.text(17));
  text_or_null(out, "vehicleId", row, 18);
  out.end_object();
}

// Lines carry only their kind, in no particular order: the register counts works and parts; the
// preview loads the full order.
void write_line_kinds(core::JsonWriter& out, std::string_view kinds) {
  out.begin_array();
  while (!kinds.empty()) {
    std::size_t comma = kinds.find(',');
    out.begin_object().field("kind", kinds.substr(0, comma)).end_object();
    kinds = comma == std::string_view::npos ? std::string_view() : kinds.substr(comma + 1);
  }
  out.end_array();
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
    Totals totals = make_totals(Sums{query.integer(7), 0, 0, query.integer(5), query.integer(8)});
    bool has_appointment = !query.is_null(9);
    out.begin_object()
        .field("id", query.text(0))
        .field("number", query.integer(1))
        .field("status", query.text(2))
        .field("createdAt", core::iso_moscow(query.integer(3)))
        .field("appointmentId", query.text(4));
    out.key("appointment");
    if (has_appointment) {
      write_appointment(out, query);
    } else {
      out.null();
    }
    out.key("branchId");
    if (has_appointment && !query.is_null(19)) {
      out.value(query.text(19));
    } else {
      out.null();
    }
    out.key("lines");
    write_line_kinds(out, query.text(6));
    out.key("totals").begin_object().field("totalRub", totals.total_rub).field("dueRub", totals.due_rub).end_object();
    out.end_object();
  }
  out.end_array();
  return out.take();
}

}  // namespace crmapi::api::orders
