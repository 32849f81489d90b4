#!/usr/bin/env bash
# Times the money calls on a busy station: the demo with 5,000 more past orders (KCRM_BENCH_HISTORY_ORDERS),
# so the history reaches back well over a year of orders and their cash journal.
# The finance call over 365 days, the reports over 90 and the dashboard over 30: the median and the
# slowest of RUNS calls each, as the server answers them (TLS on loopback, one connection at a time).
# Goal: 300 ms each. With KCRM_BENCH_BEFORE_REF (see lib.sh) the same figures of that commit come first.
# Usage: bash bench/server/money.sh   (RUNS=15 PORT=18445 KCRM_BENCH_BUILD_DIR=... to change)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
RUNS=${RUNS:-15}
PORT=${PORT:-18445}
HISTORY=${KCRM_BENCH_HISTORY_ORDERS:-5000}

source bench/server/lib.sh
bench_build
bench_build_before

bench_seed_history "$HISTORY"

TODAY=$(TZ=Europe/Moscow date +%F)
YEAR_AGO=$(TZ=Europe/Moscow date -d "$TODAY - 364 days" +%F)
ORDERS=$(sqlite3 "$WORK/seeded.sqlite" "SELECT COUNT(*) FROM work_orders" 2>/dev/null || echo "?")
echo "crm-api with $ORDERS work orders, $(nproc) cores"

money_figures() {
  bench_measure "finance/dashboard, 365 days" "/partner/native-crm/finance/dashboard?from=$YEAR_AGO&to=$TODAY&category=ALL&source=ALL"
  bench_measure "reports/operations, 90 days" "/partner/native-crm/reports/operations?days=90"
  bench_measure "reports, 90 days" "/partner/native-crm/reports?days=90"
  bench_measure "dashboard, 30 days" "/partner/native-crm/dashboard?days=30"
}
bench_each_variant money_figures
