#!/usr/bin/env bash
# Procurement management under load in the real client: a demo station with 20,000 more stock items
# and 5,000 more purchase orders of four lines, each line received as its own batch (20,000 batches).
# The two list calls through the bridge, the first render of /stock/procurement/manage and a
# keystroke in the count search. Figures go to build/bench/stock-procurement-figures.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${KCRM_BENCH_BUILD_DIR:-$PWD/build/bench}
export KCRM_BENCH_JOURNEY=$PWD/bench/desktop/stock_procurement.mjs
export KCRM_BENCH_OUT=${KCRM_BENCH_OUT:-$BUILD/stock-procurement-figures.json}
export KCRM_BENCH_MIN_ITEMS=${KCRM_BENCH_STOCK_ITEMS:-20000}
export KCRM_E2E_SEED_ARGS="--stock-items ${KCRM_BENCH_STOCK_ITEMS:-20000} --purchase-orders ${KCRM_BENCH_PURCHASE_ORDERS:-5000}"
exec bash bench/desktop/run.sh
