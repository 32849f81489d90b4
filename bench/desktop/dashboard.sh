#!/usr/bin/env bash
# The dashboard of a busy station in the real client: the demo with 5,000 more (past) work orders and a
# year of expenses; first render of / and the dashboard call, through the bridge and straight to
# crm-api. Figures go to build/bench/dashboard-figures.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${KCRM_BENCH_BUILD_DIR:-$PWD/build/bench}
export KCRM_BENCH_JOURNEY=$PWD/bench/desktop/dashboard.mjs
export KCRM_BENCH_OUT=${KCRM_BENCH_OUT:-$BUILD/dashboard-figures.json}
export KCRM_E2E_SEED_ARGS="--history-orders ${KCRM_BENCH_HISTORY_ORDERS:-5000}"
exec bash bench/desktop/run.sh
