/*
 * Declares the registration entry points of the service's business areas and build_router, which
 * assembles the whole service. Each function takes the router to add routes to and the shared API
 * context by non-const reference; handlers may keep that reference, as auth's do by capturing it,
 * so the context must outlive the router. Branch and administration routes are declared in their
 * own headers rather than here.
 */
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace crmapi::api {

// One registration function per business area; build_router calls them all.
void register_auth_routes(http::Router& router, ApiContext& ctx);
void register_account_routes(http::Router& router, ApiContext& ctx);
void register_workspace_routes(http::Router& router, ApiContext& ctx);
void register_lead_routes(http::Router& router, ApiContext& ctx);
void register_lead_board_routes(http::Router& router, ApiContext& ctx);
void register_calendar_routes(http::Router& router, ApiContext& ctx);
void register_calendar_setup_routes(http::Router& router, ApiContext& ctx);
void register_search_routes(http::Router& router, ApiContext& ctx);
void register_customer_routes(http::Router& router, ApiContext& ctx);
void register_notification_routes(http::Router& router, ApiContext& ctx);
void register_order_routes(http::Router& router, ApiContext& ctx);
void register_finance_routes(http::Router& router, ApiContext& ctx);
void register_expense_routes(http::Router& router, ApiContext& ctx);
void register_report_routes(http::Router& router, ApiContext& ctx);
void register_dashboard_routes(http::Router& router, ApiContext& ctx);
void register_telephony_routes(http::Router& router, ApiContext& ctx);
void register_telephony_webhook_routes(http::Router& router, ApiContext& ctx);
void register_partner_routes(http::Router& router, ApiContext& ctx);
void register_partner_request_routes(http::Router& router, ApiContext& ctx);
void register_partner_catalogue_routes(http::Router& router, ApiContext& ctx);
void register_station_profile_routes(http::Router& router, ApiContext& ctx);
void register_external_crm_routes(http::Router& router, ApiContext& ctx);
void register_static_routes(http::Router& router, ApiContext& ctx);

// Every route of the service.
void build_router(http::Router& router, ApiContext& ctx);

}  // namespace crmapi::api
