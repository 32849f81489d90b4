#!/usr/bin/env bash
# Times the procurement calls on a busy station: the demo with STOCK_ITEMS more items (default 20,000)
# and PURCHASE_ORDERS more purchase orders of four lines (default 5,000), each line received as its
# own batch (so 20,000 batches), made with `crm-api seed-demo --stock-items --purchase-orders`. The
# procurement answer (directory, orders, batches with their changes, counts), the stock items the
# screen loads beside it, and the stock finances (documents, allocations, cost summary): the median
# and the slowest of RUNS calls each, as the server answers them (TLS on loopback, one connection at
# a time).
# Usage: bash bench/server/procurement.sh   (RUNS=15 PORT=18447 STOCK_ITEMS=... PURCHASE_ORDERS=... to change)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
RUNS=${RUNS:-15}
PORT=${PORT:-18447}
STOCK_ITEMS=${STOCK_ITEMS:-20000}
PURCHASE_ORDERS=${PURCHASE_ORDERS:-5000}

source bench/server/lib.sh
bench_build

/usr/bin/time -f "seed: %e s, %M KiB peak" "$CRM_API" seed-demo --db "$WORK/bench.sqlite" \
  --credentials-json "$WORK/credentials.json" --stock-items "$STOCK_ITEMS" --purchase-orders "$PURCHASE_ORDERS" >/dev/null
bench_serve
bench_sign_in

count() { sqlite3 "$WORK/bench.sqlite" "SELECT COUNT(*) FROM $1" 2>/dev/null || echo "?"; }
echo "crm-api with $(count stock_items) items, $(count purchase_orders) purchase orders, $(count stock_batches) batches; $(nproc) cores"
bench_measure "stock/procurement" "/partner/native-crm/stock/procurement"
bench_measure "stock (items for the procurement screen)" "/partner/native-crm/stock"
bench_measure "stock/financials" "/partner/native-crm/stock/financials"
