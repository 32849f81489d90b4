/*
 * Holds the shared order logic: money totals, status rules and the full JSON of an order.
 * find_order and editable_order read a short OrderHead that routes use to gate writes, and
 * editable_order refuses orders already in a final status. order_sums adds up the lines and the
 * payment journal, and make_totals turns those sums into totals kept at zero or above. load_order
 * reads the order row with its appointment, then its lines, extra works, status history, stock
 * reservations, photos and totals. record_status appends one status history row.
 */
#include "api/orders_model.h"

#include <algorithm>

#include "api/records.h"
#include "api/stock_model.h"
#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::api::orders {

using nlohmann::json;

Totals make_totals(const Sums& sums) {
  Totals out;
  out.works_rub = sums.works_rub;
  out.parts_rub = sums.parts_rub;
  // Example: works 3000 plus parts 2000 minus a discount of 6000 gives a total clamped to 0. With
  // 1000 paid, due is 0 and overpaid is 1000.
  out.total_rub = std::max<std::int64_t>(0, sums.works_rub + sums.parts_rub - sums.discount_rub);
  out.paid_rub = sums.paid_rub;
  out.due_rub = std::max<std::int64_t>(0, out.total_rub - sums.paid_rub);
  out.overpaid_rub = std::max<std::int64_t>(0, sums.paid_rub - out.total_rub);
  // Gross profit is not clamped and goes negative when parts cost more than the discounted total.
  out.gross_profit_rub = out.total_rub - sums.parts_cost_rub;
  return out;
}

json totals_json(const Totals& t) {
  return {{"worksRub", t.works_rub}, {"partsRub", t.parts_rub}, {"totalRub", t.total_rub},
          {"paidRub", t.paid_rub},   {"dueRub", t.due_rub},     {"grossProfitRub", t.gross_profit_rub}};
}

bool is_final_status(std::string_view status) { return status == "CLOSED" || status == "CANCELLED"; }

// Allowed moves are OPEN to IN_PROGRESS or READY, IN_PROGRESS to READY, READY to CLOSED, and any
// non-final status to CANCELLED. So OPEN cannot jump straight to CLOSED, and CLOSED or CANCELLED
// never change.
bool transition_allowed(std::string_view from, std::string_view to) {
  if (is_final_status(from)) return false;
  if (to == "CANCELLED") return true;
  if (from == "OPEN") return to == "IN_PROGRESS" || to == "READY";
  if (from == "IN_PROGRESS") return to == "READY";
  if (from == "READY") return to == "CLOSED";
  return false;
}

std::optional<OrderHead> find_order(store::Connection& db, const std::string& station_id, const std::string& order_id) {
  // The customer comes through the appointment with a LEFT JOIN, so an order without a matching
  // appointment gets an empty customer_id.
  auto query = db.prepare(
      "SELECT w.id, w.number, w.status, w.discount_rub, w.paid_rub, w.request_id, w.request_status, a.customer_id "
      "FROM work_orders w LEFT JOIN appointments a ON a.id = w.appointment_id "
      "WHERE w.id = ?1 AND w.station_id = ?2");
  query.bind(1, order_id).bind(2, station_id);
  if (!query.step()) return std::nullopt;
  OrderHead head{query.text(0),     query.integer(1),      query.text(2),         query.integer(3),
                 query.integer(4),  query.opt_text(5),     query.opt_text(6),     query.opt_text(7)};
  query.run();
  return head;
}

// Read from the covering index of (order, kind, amount) alone: a busy order's entries are never fetched.
std::int64_t journal_paid_rub(store::Connection& db, const std::string& order_id) {
  auto query = db.prepare(
      "SELECT COALESCE(SUM(CASE WHEN kind = 'REFUND' THEN -amount_rub ELSE amount_rub END), 0) "
      "FROM work_order_payments WHERE order_id = ?1");
  query.bind(1, order_id);
  query.step();
  std::int64_t paid = query.integer(0);
  query.run();
  return paid;
}

Sums order_sums(store::Connection& db, const std::string& station_id, const OrderHead& order) {
  auto query = db.prepare(
      "SELECT "
      " COALESCE(SUM(CASE WHEN kind = 'WORK' THEN CAST(ROUND(quantity * price_rub) AS INTEGER) END), 0), "
      " COALESCE(SUM(CASE WHEN kind = 'PART' THEN CAST(ROUND(quantity * price_rub) AS INTEGER) END), 0), "
      " COALESCE(SUM(CASE WHEN kind = 'PART' THEN CAST(ROUND(quantity * cost_rub) AS INTEGER) END), 0) "
      "FROM work_order_lines WHERE order_id = ?1 AND station_id = ?2");
  query.bind(1, order.id).bind(2, station_id);
  query.step();
  // The discount comes from the head. paid is then taken from the payment journal, not from the
  // head's paid_rub.
  Sums sums{query.integer(0), query.integer(1), query.integer(2), order.discount_rub, 0};
  query.run();
  sums.paid_rub = journal_paid_rub(db, order.id);
  return sums;
}

namespace {

json order_lines(store::Connection& db, const std::string& station_id, const std::string& order_id) {
  json lines = json::array();
  auto query = db.prepare(
      "SELECT id, kind, title, quantity, price_rub, cost_rub, source_additional_work_id FROM work_order_lines "
      "WHERE order_id = ?1 AND station_id = ?2 ORDER BY sort_order, created_at, id");
  query.bind(1, order_id).bind(2, station_id);
  while (query.step()) {
    bool part = query.text(1) == "PART";
    lines.push_back({{"id", query.text(0)},
                     {"kind", query.text(1)},
                     {"title", query.text(2)},
                     {"quantity", query.real(3)},
                     {"priceRub", query.integer(4)},
                     {"costRub", part ? json(query.integer(5)) : json(nullptr)},
                     {"sourceAdditionalWorkId", text_or_null(query, 6)}});
  }
  return lines;
}

json additional_works(store::Connection& db, const std::string& station_id, const std::string& order_id) {
  json works = json::array();
  auto query = db.prepare(
      "SELECT id, title, price_rub, status, comment, photo_file_name, created_at, resolved_at FROM additional_works "
      "WHERE order_id = ?1 AND station_id = ?2 ORDER BY created_at, id");
  query.bind(1, order_id).bind(2, station_id);
  while (query.step()) {
    works.push_back({{"id", query.text(0)},
                     {"title", query.text(1)},
                     {"priceRub", query.integer(2)},
                     {"status", query.text(3)},
                     {"comment", query.text(4)},
                     {"photoFileName", query.is_null(5) ? json(nullptr) : json("photo")},
                     {"createdAt", core::iso_moscow(query.integer(6))},
                     {"resolvedAt", time_or_null(query, 7)}});
  }
  return works;
}

json status_history(store::Connection& db, const std::string& station_id, const std::string& order_id) {
  json history = json::array();
  auto query = db.prepare(
      "SELECT id, from_status, to_status, created_at FROM work_order_status_history "
      "WHERE order_id = ?1 AND station_id = ?2 ORDER BY created_at, rowid");
  query.bind(1, order_id).bind(2, station_id);
  while (query.step()) {
    history.push_back({{"id", query.text(0)},
                       {"data", {{"from", text_or_null(query, 1)}, {"to", query.text(2)}}},
                       {"createdAt", core::iso_moscow(query.integer(3))}});
  }
  return history;
}

json photos(store::Connection& db, const std::string& station_id, const std::string& order_id) {
  json list = json::array();
  auto query = db.prepare(
      "SELECT id, caption, media_type, created_at FROM work_order_photos WHERE order_id = ?1 AND station_id = ?2 "
      "ORDER BY created_at, rowid");
  query.bind(1, order_id).bind(2, station_id);
  while (query.step()) {
    list.push_back({{"id", query.text(0)},
                    {"caption", query.text(1)},
                    {"mediaType", query.text(2)},
                    {"createdAt", core::iso_moscow(query.integer(3))}});
  }
  return list;
}

}  // namespace

std::optional<json> load_order(store::Connection& db, const std::string& station_id, const std::string& order_id) {
  // The appointment join also matches the station, so another station's appointment never shows up
  // in the order.
  auto query = db.prepare(
      "SELECT w.id, w.number, w.status, w.appointment_id, w.discount_rub, w.mileage_km, w.fuel_level, w.complaint, "
      "w.diagnosis, w.recommendations, w.request_id, w.request_status, w.book_proposal_status, "
      "w.book_proposal_resolved_at, w.created_at, w.updated_at, w.closed_at, w.paid_rub, " +
      std::string(kAppointmentColumns) +
      " FROM work_orders w LEFT JOIN appointments a ON a.id = w.appointment_id AND a.station_id = w.station_id "
      "WHERE w.id = ?1 AND w.station_id = ?2");
  query.bind(1, order_id).bind(2, station_id);
  if (!query.step()) return std::nullopt;
  json order = {{"id", query.text(0)},
                {"number", query.integer(1)},
                {"status", query.text(2)},
                {"appointmentId", query.text(3)},
                {"discountRub", query.integer(4)},
                {"mileageKm", integer_or_null(query, 5)},
                {"fuelLevel", text_or_null(query, 6)},
                {"intakeNotes", query.text(7)},
                {"diagnosis", query.text(8)},
                {"recommendations", query.text(9)},
                {"requestId", text_or_null(query, 10)},
                {"requestStatus", text_or_null(query, 11)},
                {"createdAt", core::iso_moscow(query.integer(14))},
                {"updatedAt", core::iso_moscow(query.integer(15))},
                {"closedAt", time_or_null(query, 16)}};
  order["bookProposal"] = query.is_null(12) ? json(nullptr)
                                            : json{{"status", query.text(12)}, {"resolvedAt", time_or_null(query, 13)}};
  // Column 18 is the first appointment column, and it is null when no appointment row matched.
  order["appointment"] = query.is_null(18) ? json(nullptr) : appointment_json(query, 18);
  // The head carries no customer because order_sums needs only the id and the discount.
  OrderHead head{query.text(0), query.integer(1), query.text(2), query.integer(4), query.integer(17),
                 query.opt_text(10), query.opt_text(11), std::nullopt};
  query.run();

  order["lines"] = order_lines(db, station_id, order_id);
  order["additionalWorks"] = additional_works(db, station_id, order_id);
  order["statusHistory"] = status_history(db, station_id, order_id);
  order["stockReservations"] = stock::order_reservations(db, station_id, order_id);
  order["photos"] = photos(db, station_id, order_id);
  order["totals"] = totals_json(make_totals(order_sums(db, station_id, head)));
  return order;
}

kcrm::Result<OrderHead, http::Response> editable_order(store::Connection& db, const std::string& station_id,
                                                       const std::string& order_id) {
  auto order = find_order(db, station_id, order_id);
  if (!order) return kcrm::Failure<http::Response>{not_found()};
  // An order in a final status exists but answers 409 ORDER_LOCKED rather than 404.
  if (is_final_status(order->status)) return kcrm::Failure<http::Response>{locked(*order)};
  return *order;
}

http::Response not_found() { return http::error_reply(404, "ORDER_NOT_FOUND"); }

http::Response locked(const OrderHead& order) {
  return http::error_reply(409, "ORDER_LOCKED", "The work order is " + order.status + " and can no longer change");
}

void record_status(store::Connection& db, const std::string& station_id, const std::string& order_id,
                   const std::optional<std::string>& from, const std::string& to, const std::string& user_id,
                   std::int64_t at) {
  // Rows are keyed by a fresh UUID and listed later by created_at then rowid, so several changes
  // within the same millisecond keep their insert order.
  db.prepare(
        "INSERT INTO work_order_status_history (id, station_id, order_id, from_status, to_status, user_id, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind(1, core::new_uuid())
      .bind(2, station_id)
      .bind(3, order_id)
      .bind(4, from)
      .bind(5, to)
      .bind(6, user_id)
      .bind(7, at)
      .run();
}

}  // namespace crmapi::api::orders
