#!/usr/bin/env bash
# A large answer through the bridge in the real client (KCRM_BENCH_ANSWER_MIB, 14 by default: the call
# journal of a busy station): the relayed call and each decoding step. Figures go to
# build/bench/bridge-figures.json. GLIBC_TUNABLES=glibc.malloc.hugetlb=0 runs the client's web processes
# without their huge-page heap, for the figure before.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${KCRM_BENCH_BUILD_DIR:-$PWD/build/bench}
export KCRM_BENCH_JOURNEY=$PWD/bench/desktop/bridge.mjs
export KCRM_BENCH_OUT=${KCRM_BENCH_OUT:-$BUILD/bridge-figures.json}
exec bash bench/desktop/run.sh
