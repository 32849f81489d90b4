/*
 * Builds the server's whole router by calling each area's registration function in a fixed order,
 * passing the same router and ApiContext to each. Static file folders are added last, and only
 * those the settings configure. Each folder object is held in a shared_ptr captured by its
 * handler, so it lives as long as the route does.
 */
#include <memory>

#include "api/admin_routes.h"
#include "api/areas.h"
#include "api/branches.h"
#include "api/order_acts.h"
#include "api/payroll.h"
#include "api/stock_routes.h"
#include "api/support_routes.h"
#include "api/settings_routes.h"
#include "api/staff_routes.h"
#include "http/static_files.h"

namespace crmapi::api {

// Each folder is served only when its directory is set in the settings; otherwise that prefix gets
// no route at all.
void register_static_routes(http::Router& router, ApiContext& ctx) {
  if (ctx.settings().uploads_dir) {
    // Uploads are built with MissingManifest::NotFound and updates below with NoContent, so a
    // missing file is answered differently for the two prefixes.
    auto uploads = std::make_shared<http::StaticFolder>(*ctx.settings().uploads_dir, "/uploads/",
                                                        http::MissingManifest::NotFound);
    router.get_prefix("/uploads/", [uploads](http::Request& req) { return uploads->serve(req); });
  }
  if (ctx.settings().updates_dir) {
    auto updates = std::make_shared<http::StaticFolder>(*ctx.settings().updates_dir, "/updates/",
                                                        http::MissingManifest::NoContent);
    router.get_prefix("/updates/", [updates](http::Request& req) { return updates->serve(req); });
  }
}

// Each register_* call adds the routes of one area; the side registers are added by
// register_register_routes.
void build_router(http::Router& router, ApiContext& ctx) {
  register_auth_routes(router, ctx);
  register_account_routes(router, ctx);
  register_workspace_routes(router, ctx);
  register_lead_board_routes(router, ctx);
  register_lead_routes(router, ctx);
  register_calendar_routes(router, ctx);
  register_calendar_setup_routes(router, ctx);
  register_search_routes(router, ctx);
  register_customer_routes(router, ctx);
  register_notification_routes(router, ctx);
  register_order_routes(router, ctx);
  register_finance_routes(router, ctx);
  register_expense_routes(router, ctx);
  register_report_routes(router, ctx);
  register_dashboard_routes(router, ctx);
  register_stock_item_routes(router, ctx);
  register_stock_operation_routes(router, ctx);
  register_stock_reservation_routes(router, ctx);
  register_procurement_routes(router, ctx);
  register_procurement_return_routes(router, ctx);
  register_procurement_count_routes(router, ctx);
  register_stock_finance_routes(router, ctx);
  register_supplier_api_routes(router, ctx);
  register_catalogue_routes(router, ctx);
  register_price_compare_routes(router, ctx);
  register_supplier_admin_routes(router, ctx);
  register_register_routes(router, ctx);
  register_staff_task_routes(router, ctx);
  register_staff_manage_routes(router, ctx);
  register_vehicle_plan_routes(router, ctx);
  register_client_act_routes(router, ctx);
  register_payroll_routes(router, ctx);
  register_branch_routes(router, ctx);
  register_telephony_routes(router, ctx);
  register_telephony_webhook_routes(router, ctx);
  register_partner_routes(router, ctx);
  register_partner_request_routes(router, ctx);
  register_partner_catalogue_routes(router, ctx);
  register_station_profile_routes(router, ctx);
  register_external_crm_routes(router, ctx);
  register_support_routes(router, ctx);
  register_admin_routes(router, ctx);
  // Static folders are added after every API route.
  register_static_routes(router, ctx);
}

}  // namespace crmapi::api
