#!/usr/bin/env bash
# The settings screen of a busy station in the real client: 5,000 more past work orders, 2,000 more
# customers, 3,000 more stock items and 10,000 register records; the time from the in-app navigation to
# /advanced until the schedule form and the register's form are usable. Figures go to
# build/bench/settings-figures.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${KCRM_BENCH_BUILD_DIR:-$PWD/build/bench}
export KCRM_BENCH_JOURNEY=$PWD/bench/desktop/settings.mjs
export KCRM_BENCH_OUT=${KCRM_BENCH_OUT:-$BUILD/settings-figures.json}
export KCRM_E2E_SEED_ARGS="--history-orders ${KCRM_BENCH_ORDERS:-5000} --more-customers ${KCRM_BENCH_CUSTOMERS:-2000} --stock-items ${KCRM_BENCH_STOCK_ITEMS:-3000} --register-records ${KCRM_BENCH_REGISTER_RECORDS:-10000}"
exec bash bench/desktop/run.sh
