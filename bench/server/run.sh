#!/usr/bin/env bash
# Measures crm-api under wrk (16 connections, TLS on loopback) with the demo station:
# the session check, the workspace snapshot and a small write with an operation token.
# Usage: bash bench/server/run.sh   (DURATION=15 CONNECTIONS=16 THREADS=2 PORT=18444 to change)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${KCRM_BENCH_BUILD_DIR:-$ROOT/build/bench}
DURATION=${DURATION:-15}
CONNECTIONS=${CONNECTIONS:-16}
THREADS=${THREADS:-2}
PORT=${PORT:-18444}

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

"$BUILD/server/crm-api" seed-demo --db "$WORK/bench.sqlite" --credentials-json "$WORK/credentials.json" >/dev/null
"$BUILD/server/crm-api" serve --listen 127.0.0.1 --port "$PORT" --cert .state/server.pem --key .state/server.key \
  --db "$WORK/bench.sqlite" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 1 100); do
  grep -q "crm-api listening" "$WORK/server.log" && break
  sleep 0.1
done
grep -q "crm-api listening" "$WORK/server.log" || { cat "$WORK/server.log"; exit 1; }

ORIGIN="https://127.0.0.1:$PORT"
LOGIN=$(python3 -c 'import json,sys; o=json.load(open(sys.argv[1]))["owner"]; print(json.dumps({"phone":o["phone"],"password":o["password"]}))' "$WORK/credentials.json")
TOKEN=$(curl -s -D - -o /dev/null --cacert .state/dev-ca.pem -H 'Content-Type: application/json' -d "$LOGIN" \
  "https://localhost:$PORT/auth/password/login" | sed -n 's/^[Ss]et-[Cc]ookie: kalderovin_session=\([^;]*\);.*/\1/p')
[[ -n "$TOKEN" ]] || { echo "bench: sign-in failed"; exit 1; }

measure() {
  local name=$1; shift
  local out
  out=$(wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency -H "Authorization: Bearer $TOKEN" "$@")
  local rps p50 p99 errors
  rps=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  errors=$(awk '/Non-2xx or 3xx responses/ {print $5}' <<<"$out")
  printf '%-32s %10s req/s   p50 %8s   p99 %8s   non-2xx %s\n' "$name" "$rps" "$p50" "$p99" "${errors:-0}"
}

echo "crm-api on $ORIGIN, wrk: $THREADS threads, $CONNECTIONS connections, ${DURATION}s each, $(nproc) cores"
measure "GET /auth/session" "$ORIGIN/auth/session"
measure "GET /partner/native-crm" "$ORIGIN/partner/native-crm"
measure "POST /partner/native-crm/leads" -s bench/server/lead_write.lua "$ORIGIN/partner/native-crm/leads"
