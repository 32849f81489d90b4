#!/usr/bin/env bash
# Times the money calls on a busy station: the demo with 5,000 more past orders (KCRM_BENCH_HISTORY_ORDERS),
# so the history reaches back well over a year of orders and their cash journal.
# The finance call over 365 days, the reports over 90 and the dashboard over 30: the median and the
# slowest of RUNS calls each, as the server answers them (TLS on loopback, one connection at a time).
# Usage: bash bench/server/money.sh   (RUNS=15 PORT=18445 KCRM_BENCH_BUILD_DIR=... to change)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${KCRM_BENCH_BUILD_DIR:-$ROOT/build/bench}
RUNS=${RUNS:-15}
PORT=${PORT:-18445}
HISTORY=${KCRM_BENCH_HISTORY_ORDERS:-5000}

bash scripts/state.sh >/dev/null
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKCRM_BUILD_TESTS=OFF -DKCRM_BUILD_BENCH=OFF \
  -DKCRM_BUILD_DESKTOP=OFF >/dev/null
if ! build_log=$(cmake --build "$BUILD" -j "${JOBS:-2}" --target crm-api 2>&1); then
  tail -n 30 <<<"$build_log"
  exit 1
fi

WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
  if [[ -n "$SERVER_PID" ]]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

"$BUILD/server/crm-api" seed-demo --db "$WORK/bench.sqlite" --credentials-json "$WORK/credentials.json" \
  --history-orders "$HISTORY" >/dev/null
"$BUILD/server/crm-api" serve --listen 127.0.0.1 --port "$PORT" --cert .state/server.pem --key .state/server.key \
  --db "$WORK/bench.sqlite" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 1 100); do
  grep -q "crm-api listening" "$WORK/server.log" && break
  sleep 0.1
done
grep -q "crm-api listening" "$WORK/server.log" || { cat "$WORK/server.log"; exit 1; }

LOGIN=$(python3 -c 'import json,sys; o=json.load(open(sys.argv[1]))["owner"]; print(json.dumps({"phone":o["phone"],"password":o["password"]}))' "$WORK/credentials.json")
TOKEN=$(curl -s -D - -o /dev/null --cacert .state/dev-ca.pem -H 'Content-Type: application/json' -d "$LOGIN" \
  "https://localhost:$PORT/auth/password/login" | sed -n 's/^[Ss]et-[Cc]ookie: kalderovin_session=\([^;]*\);.*/\1/p')
[[ -n "$TOKEN" ]] || { echo "bench: sign-in failed"; exit 1; }

TODAY=$(TZ=Europe/Moscow date +%F)
YEAR_AGO=$(TZ=Europe/Moscow date -d "$TODAY - 364 days" +%F)
ORDERS=$(sqlite3 "$WORK/bench.sqlite" "SELECT COUNT(*) FROM work_orders" 2>/dev/null || echo "?")

measure() {
  local name=$1 path=$2 times
  times=$(for _ in $(seq 1 "$RUNS"); do
    curl -s -o /dev/null -w '%{http_code} %{time_starttransfer}\n' --cacert .state/dev-ca.pem \
      -H "Authorization: Bearer $TOKEN" "https://localhost:$PORT$path"
  done)
  if grep -qv '^200 ' <<<"$times"; then echo "bench: $name answered $(grep -v '^200 ' <<<"$times" | head -1)"; exit 1; fi
  # Sorted first: the machine's awk may be mawk, which has no asort.
  awk '{ print $2 * 1000 }' <<<"$times" | sort -n | awk -v name="$name" '{ t[NR] = $1 } END {
    printf "%-40s median %7.1f ms   slowest %7.1f ms   (%d calls)\n", name, t[int((NR + 1) / 2)], t[NR], NR }'
}

echo "crm-api with $ORDERS work orders, $(nproc) cores"
measure "finance/dashboard, 365 days" "/partner/native-crm/finance/dashboard?from=$YEAR_AGO&to=$TODAY&category=ALL&source=ALL"
measure "reports/operations, 90 days" "/partner/native-crm/reports/operations?days=90"
measure "reports, 90 days" "/partner/native-crm/reports?days=90"
measure "dashboard, 30 days" "/partner/native-crm/dashboard?days=30"
