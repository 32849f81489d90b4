// The register of work orders: every order of the station, newest first, with only the fields the
// screens that list orders read, written straight into the answer's text.
#include <unordered_map>

#include "api/orders_model.h"
#include "api/row_writer.h"
#include "core/json_writer.h"
#include "core/time.h"

namespace crmapi::api::orders {

namespace {

// Size of one order in the answer with some room (about 750 bytes at a busy station), so the text is
// allocated once and never copied into a larger one while it is written.
constexpr std::size_t kBytesPerOrder = 900;

constexpr std::string_view kRegisterQuery =
    "SELECT w.id, w.number, w.status, w.created_at, w.appointment_id, w.discount_rub,"
    " a.id, a.starts_at, a.client_name, a.phone, a.car_label, a.work_label, a.image_path, a.master_id,"
    " a.resource_id, a.vehicle_id, a.branch_id"
    " FROM work_orders w LEFT JOIN appointments a ON a.id = w.appointment_id AND a.station_id = w.station_id"
    " WHERE w.station_id = ?1 ORDER BY w.created_at DESC, w.number DESC";

// Columns of kRegisterQuery.
enum Column : int {
  kId, kNumber, kStatus, kCreatedAt, kAppointmentId, kDiscount,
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

// What the register shows of an order's lines and payments journal (the journal, not the order's
// kept sum, as the card shows it).
struct OrderSums {
  std::int64_t works = 0;
  std::int64_t parts = 0;
  std::int64_t lines_rub = 0;
  std::int64_t paid_rub = 0;
};

// Every order's sums at the station, each table read once in order id order from a covering index
// (one seek per order cost about as much as the rest of the register).
std::unordered_map<std::string, OrderSums> station_order_sums(store::Connection& db, const std::string& station_id,
                                                              std::size_t orders) {
  std::unordered_map<std::string, OrderSums> sums;
  sums.reserve(orders);
  auto lines = db.prepare(
      "SELECT order_id, SUM(CASE WHEN kind = 'WORK' THEN 1 ELSE 0 END), SUM(CASE WHEN kind = 'PART' THEN 1 ELSE 0 END),"
      " SUM(CAST(ROUND(quantity * price_rub) AS INTEGER))"
      " FROM work_order_lines WHERE station_id = ?1 GROUP BY order_id");
  lines.bind(1, station_id);
  while (lines.step()) {
    OrderSums& order = sums[lines.text(0)];
    order.works = lines.integer(1);
    order.parts = lines.integer(2);
    order.lines_rub = lines.integer(3);
  }
  auto payments = db.prepare(
      "SELECT order_id, SUM(CASE WHEN kind = 'REFUND' THEN -amount_rub ELSE amount_rub END)"
      " FROM work_order_payments WHERE station_id = ?1 GROUP BY order_id");
  payments.bind(1, station_id);
  while (payments.step()) sums[payments.text(0)].paid_rub = payments.integer(1);
  return sums;
}

// Lines carry only their kind, works first, then parts: the register counts them; the preview loads
// the full order.
void write_lines(core::JsonWriter& out, const OrderSums& sums) {
  out.begin_array();
  for (std::int64_t i = 0; i < sums.works; ++i) out.begin_object().field("kind", "WORK").end_object();
  for (std::int64_t i = 0; i < sums.parts; ++i) out.begin_object().field("kind", "PART").end_object();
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
  const auto sums = station_order_sums(db, station_id, count);
  const OrderSums none;
  core::JsonWriter out(count * kBytesPerOrder);
  auto query = db.prepare(kRegisterQuery);
  query.bind(1, station_id);
  out.begin_array();
  while (query.step()) {
    bool has_appointment = !query.is_null(kAppointment);
    std::string id = query.text(kId);
    out.begin_object()
        .field("id", id)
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
    auto found = sums.find(id);
    const OrderSums& order = found == sums.end() ? none : found->second;
    out.key("lines");
    write_lines(out, order);
    Totals totals = make_totals(Sums{order.lines_rub, 0, 0, query.integer(kDiscount), order.paid_rub});
    out.key("totals").begin_object().field("totalRub", totals.total_rub).field("dueRub", totals.due_rub).end_object();
    out.end_object();
  }
  out.end_array();
  return out.take();
}

}  // namespace crmapi::api::orders
