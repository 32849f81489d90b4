#!/usr/bin/env bash
# The call journal of a busy station in the real client: the demo with 40,000 more exchange calls (a
# year; KCRM_BENCH_CALLS); first render of /telephony and per-keystroke filtering. Figures go to
# build/bench/telephony-figures.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${KCRM_BENCH_BUILD_DIR:-$PWD/build/bench}
export KCRM_BENCH_JOURNEY=$PWD/bench/desktop/telephony.mjs
export KCRM_BENCH_OUT=${KCRM_BENCH_OUT:-$BUILD/telephony-figures.json}
export KCRM_BENCH_MIN_CALLS=${KCRM_BENCH_CALLS:-40000}
export KCRM_E2E_SEED_ARGS="--more-calls ${KCRM_BENCH_CALLS:-40000}"
exec bash bench/desktop/run.sh
