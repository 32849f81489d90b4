#!/usr/bin/env bash
# Main job: builds crm-api and the desktop client, prepares a local demo station and starts both.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${KCRM_RUN_BUILD_DIR:-$ROOT/build/dev}

bash scripts/deps.sh
bash scripts/state.sh
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKCRM_PROFILE=dev \
  -DKCRM_BUILD_TESTS=OFF -DKCRM_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}"

# ---- desktop client -------------------------------------------------------------------------
client_status=0
bash scripts/run-client.sh "$BUILD" || client_status=$?
# Without a desktop session crm-api (when started above) keeps serving until Ctrl+C.
if ((client_status == 3)) && [[ -n ${CRM_API_PID:-} ]]; then
  wait "$CRM_API_PID"
fi
exit $((client_status == 3 ? 0 : client_status))
