#!/usr/bin/env bash
# Soak of the real client and crm-api on a demo station with 5,000 more (past) work orders: every
# screen and the register 20 times (client PSS by round), then 100,000 reads (crm-api RSS after the
# first 10,000 and at the end). Figures go to build/bench/soak-figures.json.
# KCRM_BENCH_SOAK_ROUNDS and KCRM_BENCH_SOAK_REQUESTS change the counts.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${KCRM_BENCH_BUILD_DIR:-$PWD/build/bench}
export KCRM_BENCH_JOURNEY=$PWD/bench/desktop/soak.mjs
export KCRM_BENCH_OUT=${KCRM_BENCH_OUT:-$BUILD/soak-figures.json}
export KCRM_E2E_SEED_ARGS="--history-orders ${KCRM_BENCH_HISTORY_ORDERS:-5000}"
export KCRM_E2E_TEST_TIMEOUT=${KCRM_E2E_TEST_TIMEOUT:-3600000}
exec bash bench/desktop/run.sh
