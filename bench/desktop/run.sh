#!/usr/bin/env bash
# Desktop client figures (start, memory, bridge) on an optimised build without sanitizers,
# through the same set-up as the end-to-end journeys. Prints one JSON line of figures and writes
# them to build/bench/desktop-figures.json. The start figure has its reference beside it: a minimal
# WebKitGTK window (bench/desktop/start_reference.cc), started in turn with the client.
# KCRM_BENCH_JOURNEY and KCRM_BENCH_OUT choose another measurement and its file (bench/desktop/register.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${KCRM_BENCH_BUILD_DIR:-$ROOT/build/bench}
bash scripts/deps.sh
bash scripts/state.sh
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKCRM_PROFILE=dev -DKCRM_SANITIZE=OFF -DKCRM_BUILD_DESKTOP=ON \
  -DKCRM_BUILD_TESTS=OFF -DKCRM_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}" --target kalderovin-crm crm-api kcrm_fake_tray_watcher kcrm_start_reference
export KCRM_BENCH_START_REFERENCE=$BUILD/bench/desktop/kcrm_start_reference
KCRM_BUILD_DIR=$BUILD KCRM_E2E_JOURNEYS="${KCRM_BENCH_JOURNEY:-$ROOT/bench/desktop/measure.mjs}" \
  KCRM_BENCH_OUT="${KCRM_BENCH_OUT:-$BUILD/desktop-figures.json}" bash e2e/run.sh
