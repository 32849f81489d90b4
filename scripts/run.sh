#!/usr/bin/env bash
# Main job: builds crm-api and the desktop client, prepares a local demo station and starts both.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
# Let ccache share objects between clones of the repository.
export CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=true
BUILD=${KCRM_RUN_BUILD_DIR:-$ROOT/build/dev}

bash scripts/deps.sh
bash scripts/state.sh
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKCRM_PROFILE=dev \
  -DKCRM_BUILD_TESTS=OFF -DKCRM_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}"

echo "Built in $BUILD. The desktop client and the local crm-api start here once they exist."
