#!/usr/bin/env bash
# The work-order register of a busy station as the server answers it: the demo with 5,000 more past
# orders (KCRM_BENCH_HISTORY_ORDERS; 20000 for the largest station), GET /partner/native-crm/orders:
# the median and the slowest of RUNS calls (TLS on loopback, one connection at a time), the size of
# the answer and the bytes per order, and the server's CPU time per call read from /proc. Goal: 60 ms
# for 5,000 orders. With KCRM_BENCH_BEFORE_REF (see lib.sh) the same figures of that commit come first.
# Usage: bash bench/server/register.sh   (RUNS=15 PORT=18447 KCRM_BENCH_HISTORY_ORDERS=20000 to change)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
RUNS=${RUNS:-15}
PORT=${PORT:-18447}
HISTORY=${KCRM_BENCH_HISTORY_ORDERS:-5000}

source bench/server/lib.sh
bench_build
bench_build_before

bench_seed_history "$HISTORY"
echo "crm-api, the demo with $HISTORY more past orders, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

register_figures() {
  local size orders
  size=$(curl -s --cacert .state/dev-ca.pem -H "Authorization: Bearer $TOKEN" -o "$WORK/orders.json" \
    -w '%{size_download}' "https://localhost:$PORT/partner/native-crm/orders")
  orders=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$WORK/orders.json")
  local ticks_before ticks_after
  ticks_before=$(awk '{ print $14 + $15 }' "/proc/$SERVER_PID/stat")
  bench_measure "GET /partner/native-crm/orders" /partner/native-crm/orders \
    ", $orders orders, $size bytes, $((size / orders)) bytes per order"
  ticks_after=$(awk '{ print $14 + $15 }' "/proc/$SERVER_PID/stat")
  # The server's own CPU time moves far less with the machine's load than the time to the first byte.
  awk -v t=$((ticks_after - ticks_before)) -v runs="$RUNS" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%-44s %7.1f ms a call (user and system, over %d calls)\n", "  server CPU", t * 1000 / hz / runs, runs }'
}
bench_each_variant register_figures
