#pragma once

#include <string_view>

namespace crmapi::store::schema {

// Accounts, sessions, stations with their CRM access state, staff, branches and schedule resources.
extern const std::string_view kAccounts;
// Customers, vehicles, appointments, work orders with lines, payments and status history.
extern const std::string_view kService;
// Leads with their call log.
extern const std::string_view kLeads;
// Stock items.
extern const std::string_view kStock;
// Operation tokens of once-only writes.
extern const std::string_view kOperationTokens;
// Vehicle specifications and warranty, catalogue records of marketplace cars.
extern const std::string_view kVehicleProfiles;
// Invitation codes, unlink requests and the audit of customer account links.
extern const std::string_view kVehicleLinks;

// Bay double-booking triggers and the lead stage history.
extern const std::string_view kCalendar;
extern const std::string_view kCalendarPostgresql;
// Notifications of a station's people with their read marks.
extern const std::string_view kNotifications;
// Work order intake data, journal entry numbers, photos and extra works.
extern const std::string_view kOrders;
// Expenses and the service category rules of works.
extern const std::string_view kMoney;
// Stock movements, reservations, the supplier directory, purchase orders and receipt batches.
extern const std::string_view kStockOperations;
// Supplier API connections, offers and orders.
extern const std::string_view kSupplierApi;
// Masters' shifts and days off, staff invitation codes.
extern const std::string_view kStaff;
// Vehicle maintenance items and masters' recommendations.
extern const std::string_view kVehiclePlan;
// The parts catalogue index, its import jobs and the supplier price points of price histories.
extern const std::string_view kCatalogue;
// Side registers of a station and the time of a supplier connection's last saved prices.
extern const std::string_view kRegisters;
// Telephony webhook and events, the marketplace partner side and the external CRM hand-over.
extern const std::string_view kPartner;
// The marketplace administration: commission rates and stations' payments, suspensions, sealed map
// keys and the public site's content.
extern const std::string_view kAdmin;

// Batch allocations of outgoing stock, stock counts, return documents and their refunds.
extern const std::string_view kProcurementLedger;
// Intake act revisions with their frozen snapshots and photo copies.
extern const std::string_view kIntakeActs;
// Branch state, masters' tariffs, payroll adjustments, statements and payouts.
extern const std::string_view kPayrollBranches;
// Support conversations with users and guests, their messages and the greeting.
extern const std::string_view kSupport;
// Covering indexes of the stock turnover, the warehouse figures, the shortage list and vehicle search.
extern const std::string_view kStockReadIndexes;
// Covering indexes of order lines and payments for the work-order register.
extern const std::string_view kOrderLineAmounts;
extern const std::string_view kPhoneLookupIndexes;
extern const std::string_view kRegisterStationIndexes;
// The hash of a 1C connection's exchange key; built-in booking blocked where an external CRM is connected.
extern const std::string_view kOnecKeys;
// Rate limiter state and realtime tickets that every process on the database shares.
extern const std::string_view kSharedLimits;

}  // namespace crmapi::store::schema
