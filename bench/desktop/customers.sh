#!/usr/bin/env bash
# The customer and vehicle directories under load in the real client: a demo station with 5,000 more
# customers (one or two vehicles each); the list call and the first render of /customers and /vehicles.
# Figures go to build/bench/customers-figures.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${KCRM_BENCH_BUILD_DIR:-$PWD/build/bench}
export KCRM_BENCH_JOURNEY=$PWD/bench/desktop/customers.mjs
export KCRM_BENCH_OUT=${KCRM_BENCH_OUT:-$BUILD/customers-figures.json}
export KCRM_BENCH_MIN_CUSTOMERS=${KCRM_BENCH_MORE_CUSTOMERS:-5000}
export KCRM_E2E_SEED_ARGS="--more-customers ${KCRM_BENCH_MORE_CUSTOMERS:-5000}"
exec bash bench/desktop/run.sh
