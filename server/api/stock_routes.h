#pragma once

#include "api/context.h"
#include "http/router.h"

namespace crmapi::api {

// The parts of the stock area; register_stock_routes calls them all.
void register_stock_item_routes(http::Router& router, ApiContext& ctx);
void register_stock_operation_routes(http::Router& router, ApiContext& ctx);
void register_stock_reservation_routes(http::Router& router, ApiContext& ctx);
void register_procurement_routes(http::Router& router, ApiContext& ctx);
void register_supplier_api_routes(http::Router& router, ApiContext& ctx);
void register_catalogue_routes(http::Router& router, ApiContext& ctx);
void register_price_compare_routes(http::Router& router, ApiContext& ctx);
void register_procurement_return_routes(http::Router& router, ApiContext& ctx);
void register_procurement_count_routes(http::Router& router, ApiContext& ctx);
void register_stock_finance_routes(http::Router& router, ApiContext& ctx);
void register_stock_finance_bank_routes(http::Router& router, ApiContext& ctx);

// PATCH of an item that carries only its barcode (the barcode panel of procurement).
http::Response patch_item_barcode(const StationCall& call);

}  // namespace crmapi::api
