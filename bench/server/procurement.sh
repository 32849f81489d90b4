#!/usr/bin/env bash
# Times the stock and procurement calls on a busy station: the demo with STOCK_ITEMS more items (default
# 20,000, ten movements each) and PURCHASE_ORDERS more purchase orders of four lines (default 5,000),
# each line received as its own batch (so 20,000 batches), made with
# `crm-api seed-demo --stock-items --purchase-orders`. The procurement answer (directory, orders,
# batches with their changes, counts), the full item list the procurement screen loads beside it, the
# warehouse register of /stock (first page, a search, the low-stock filter) and the stock finances:
# the median and the slowest of RUNS calls each, as the server answers them (TLS on loopback, one
# connection at a time), with the answer's size.
# Before and after in one run: KCRM_BENCH_BEFORE_REF=<commit> (or KCRM_BENCH_BEFORE=<crm-api>) seeds
# with the before build, serves a copy with each build (the after build migrates its copy) and
# measures both.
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
bench_build_before

/usr/bin/time -f "seed: %e s, %M KiB peak" "${BEFORE_API:-$CRM_API}" seed-demo --db "$WORK/seeded.sqlite" \
  --credentials-json "$WORK/credentials.json" --stock-items "$STOCK_ITEMS" --purchase-orders "$PURCHASE_ORDERS" >/dev/null

count() { sqlite3 "$WORK/seeded.sqlite" "SELECT COUNT(*) FROM $1" 2>/dev/null || echo "?"; }
echo "crm-api with $(count stock_items) items, $(count purchase_orders) purchase orders, $(count stock_batches) batches," \
  "$(count stock_movements) movements; $(nproc) cores"

# The answer's size in bytes.
answer_bytes() {
  curl -s -o /dev/null -w '%{size_download}' --cacert .state/dev-ca.pem -H "Authorization: Bearer $TOKEN" "https://localhost:$PORT$1"
}

measure_stock() {
  local W=/partner/native-crm/stock/warehouse
  local path
  for path in /partner/native-crm/stock/procurement /partner/native-crm/stock; do
    bench_measure "${path#/partner/native-crm/}" "$path" ", $(answer_bytes "$path") bytes"
  done
  bench_measure "stock/warehouse, first page" "$W?q=&category=ALL&status=ALL&page=1&pageSize=50"
  bench_measure "stock/warehouse, search" "$W?q=%D0%B0%D0%BC%D0%BE%D1%80%D1%82%D0%B8%D0%B7%D0%B0%D1%82%D0%BE%D1%80&category=ALL&status=ALL&page=1&pageSize=50"
  bench_measure "stock/warehouse, low stock, page 2" "$W?q=&category=ALL&status=LOW&page=2&pageSize=50"
  bench_measure "stock/financials" "/partner/native-crm/stock/financials"
}

bench_each_variant measure_stock
