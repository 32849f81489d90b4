#!/usr/bin/env bash
# The work-order register under load in the real client: a demo station with 5,000 more (past) work
# orders; first render of /orders and search keystrokes. Figures go to build/bench/register-figures.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${KCRM_BENCH_BUILD_DIR:-$PWD/build/bench}
export KCRM_BENCH_JOURNEY=$PWD/bench/desktop/register.mjs
export KCRM_BENCH_OUT=${KCRM_BENCH_OUT:-$BUILD/register-figures.json}
export KCRM_E2E_SEED_ARGS="--history-orders ${KCRM_BENCH_HISTORY_ORDERS:-5000}"
exec bash bench/desktop/run.sh
