#!/usr/bin/env bash
# The warehouse under load in the real client: a demo station with 20,000 more stock items (ten
# movements each); first render of /stock, search submit to the painted table, and a comparison over
# four supplier connections that each answer after 2 s. Figures go to build/bench/stock-figures.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${KCRM_BENCH_BUILD_DIR:-$PWD/build/bench}
export KCRM_BENCH_JOURNEY=$PWD/bench/desktop/stock.mjs
export KCRM_BENCH_OUT=${KCRM_BENCH_OUT:-$BUILD/stock-figures.json}
export KCRM_E2E_SEED_ARGS="--stock-items ${KCRM_BENCH_STOCK_ITEMS:-20000}"
exec bash bench/desktop/run.sh
