#!/usr/bin/env bash
# Measures crm-api under wrk (16 connections, TLS on loopback) with the demo station: the session check,
# the workspace snapshot and two writes with an operation token (a lead, a payment), beside the
# reference: nginx serving a small static JSON file over TLS on loopback with the same wrk settings
# (nginx and wrk are installed through apt when missing). With KCRM_BENCH_BEFORE_REF (see lib.sh) the crm-api
# figures of that commit are taken in the same run. Goals: the session check ≥ 1.0× nginx; tokened
# writes ≥ 0.3× nginx with p99 ≤ 20 ms; the snapshot ≥ 0.3× nginx.
# Usage: bash bench/server/run.sh   (DURATION=15 CONNECTIONS=16 THREADS=2 PORT=18444 to change;
# FIGURES="lead payment" for some of session snapshot lead payment). Refused answers are counted by code.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
DURATION=${DURATION:-15}
CONNECTIONS=${CONNECTIONS:-16}
THREADS=${THREADS:-2}
PORT=${PORT:-18444}
NGINX_PORT=${NGINX_PORT:-$((PORT + 1))}

source bench/server/lib.sh
bench_build
bench_build_before

if ! command -v nginx >/dev/null && [[ ! -x /usr/sbin/nginx ]]; then
  echo "bench: installing nginx for the reference figure"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q nginx-light >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q nginx >/dev/null
fi
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
if ! command -v wrk >/dev/null; then
  echo "bench: installing wrk"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q wrk >/dev/null
fi

NGINX_PID=
stop_nginx() {
  if [[ -n "$NGINX_PID" ]]; then kill "$NGINX_PID" 2>/dev/null || true; wait "$NGINX_PID" 2>/dev/null || true; fi
}
trap 'stop_nginx; bench_cleanup' EXIT

# nginx's workers may run as another user: the static folder and the work folder must be readable.
chmod 711 "$WORK"
mkdir -p "$WORK/nginx/static"
chmod 755 "$WORK/nginx" "$WORK/nginx/static"
printf '{"user":{"id":"b1c2","role":"SERVICE","name":"Нагрузка"},"ok":true}\n' >"$WORK/nginx/static/session.json"
chmod 644 "$WORK/nginx/static/session.json"
cat >"$WORK/nginx/nginx.conf" <<CONF
worker_processes auto;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  server {
    listen 127.0.0.1:$NGINX_PORT ssl;
    ssl_certificate $ROOT/.state/server.pem;
    ssl_certificate_key $ROOT/.state/server.key;
    root $WORK/nginx/static;
    default_type application/json;
  }
}
CONF
"$NGINX" -c "$WORK/nginx/nginx.conf" -g 'daemon off;' &
NGINX_PID=$!
for _ in $(seq 1 50); do curl -s -o /dev/null --cacert .state/dev-ca.pem "https://localhost:$NGINX_PORT/session.json" && break; sleep 0.1; done

"$CRM_API" seed-demo --db "$WORK/seeded.sqlite" --credentials-json "$WORK/credentials.json" >/dev/null

measure() {
  local name=$1; shift
  local out
  out=$(wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency "$@")
  local rps p50 p99 errors
  rps=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  errors=$(awk '/Non-2xx or 3xx responses/ {print $5}' <<<"$out")
  printf '%-36s %10s req/s   p50 %8s   p99 %8s   non-2xx %s\n' "$name" "$rps" "$p50" "$p99" "${errors:-0}"
  grep '^refused: ' <<<"$out" | sed 's/^/    /' || true
}

# FIGURES picks some of: session snapshot lead payment (all by default).
wanted() { [[ " ${FIGURES:-session snapshot lead payment} " == *" $1 "* ]]; }

echo "wrk: $THREADS threads, $CONNECTIONS connections, ${DURATION}s each, TLS on loopback, $(nproc) cores"
echo "-- reference"
measure "nginx: static JSON" "https://127.0.0.1:$NGINX_PORT/session.json"

crm_api_figures() {
  local origin="https://127.0.0.1:$PORT" auth="Authorization: Bearer $TOKEN"
  # Active orders with something left to pay: the 1-rouble payments go round them.
  curl -s --cacert .state/dev-ca.pem -H "$auth" "https://localhost:$PORT/partner/native-crm/orders" | python3 -c '
import json, sys
for o in json.load(sys.stdin):
    if o["status"] not in ("CLOSED", "CANCELLED") and o["totals"]["dueRub"] >= 1000: print(o["id"])' >"$WORK/orders.txt"
  # 100 roubles on each first: a refund that overtakes its payment still has something to return.
  local order
  while read -r order; do
    curl -s -o /dev/null --fail --cacert .state/dev-ca.pem -H "$auth" -H 'Content-Type: application/json' \
      -d "{\"amountRub\":100,\"method\":\"CASH\",\"advance\":false,\"token\":\"bench-deposit-$order\"}" \
      "https://localhost:$PORT/partner/native-crm/orders/$order/payments"
  done <"$WORK/orders.txt"
  if wanted session; then measure "GET /auth/session" -H "$auth" "$origin/auth/session"; fi
  if wanted snapshot; then measure "GET /partner/native-crm" -H "$auth" "$origin/partner/native-crm"; fi
  if wanted lead; then
    measure "POST /partner/native-crm/leads" -H "$auth" -s bench/server/lead_write.lua "$origin/partner/native-crm/leads"
  fi
  if wanted payment; then
    KCRM_BENCH_ORDERS=$WORK/orders.txt measure "POST .../payments, .../refunds" \
      -H "$auth" -s bench/server/payment_write.lua "$origin"
  fi
}
bench_each_variant crm_api_figures
