#!/usr/bin/env bash
# Measures crm-api under wrk (16 connections, TLS on loopback) with the demo station:
# the session check, the workspace snapshot and a small write with an operation token.
# Usage: bash bench/server/run.sh   (DURATION=15 CONNECTIONS=16 THREADS=2 PORT=18444 to change)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
DURATION=${DURATION:-15}
CONNECTIONS=${CONNECTIONS:-16}
THREADS=${THREADS:-2}
PORT=${PORT:-18444}

source bench/server/lib.sh
bench_build

"$CRM_API" seed-demo --db "$WORK/bench.sqlite" --credentials-json "$WORK/credentials.json" >/dev/null
bench_serve

ORIGIN="https://127.0.0.1:$PORT"
bench_sign_in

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
