#!/usr/bin/env bash
# Measures crm-api under wrk (16 connections, TLS on loopback) with the demo station: the session check,
# the workspace snapshot and two writes with an operation token (a lead, a payment), beside the
# reference: nginx serving a small static JSON file over TLS on loopback with the same wrk settings
# (nginx and wrk are installed through apt when missing). With KCRM_BENCH_BEFORE_REF (see lib.sh) the crm-api
# figures of that commit are taken in the same run. Goals: the session check ≥ 1.0× nginx; tokened
# writes ≥ 0.3× nginx with p99 ≤ 20 ms; the snapshot ≥ 0.3× nginx.
# Sign-ins: the whole sign-in with the right password, and one held back by the failure limit (the
# limit's Immediate transaction alone).
# STORES picks the stores: sqlite, postgresql (both by default). PostgreSQL runs beside a private server
# (scripts/pg.sh) with a new database per measurement, moved in from the seeded SQLite file by
# `crm-api migrate-sqlite-to-postgresql`: once with one crm-api, once with two over the same database,
# each of the two under its own wrk with half the threads and connections, their requests summed.
# Usage: bash bench/server/run.sh   (DURATION=15 CONNECTIONS=16 THREADS=2 PORT=18444 to change;
# FIGURES="lead payment" for some of session snapshot lead payment signin). Refused answers are counted by code.
set -euo pipefail
STORES=${STORES:-sqlite postgresql}
if [[ " $STORES " == *" postgresql "* && -z ${KCRM_TEST_POSTGRESQL:-} ]]; then
  exec bash "$(dirname "$0")/../../scripts/pg.sh" bash "$0" "$@"
fi
cd "$(dirname "$0")/../.."
ROOT=$PWD
DURATION=${DURATION:-15}
CONNECTIONS=${CONNECTIONS:-16}
THREADS=${THREADS:-2}
PORT=${PORT:-18444}
NGINX_PORT=${NGINX_PORT:-$((PORT + 1))}
SECOND_PORT=${SECOND_PORT:-$((PORT + 2))}
# A phone held back by the failure limit stays held for the whole run.
export CRM_API_LOGIN_DELAY_SECONDS=3600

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
# The second crm-api over the same database, on SECOND_PORT.
SECOND_PID=
start_second() {
  "${SERVE_API:-$CRM_API}" serve --listen 127.0.0.1 --port "$SECOND_PORT" --cert .state/server.pem --key .state/server.key \
    --db "$1" >"$WORK/second.log" 2>&1 &
  SECOND_PID=$!
  bench_wait_listening "$WORK/second.log"
}
stop_second() {
  if [[ -n "$SECOND_PID" ]]; then kill "$SECOND_PID" 2>/dev/null || true; wait "$SECOND_PID" 2>/dev/null || true; fi
  SECOND_PID=
}
trap 'stop_second; stop_nginx; bench_cleanup' EXIT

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

# "req/s p50 p99 non-2xx" of a wrk report, the latencies in milliseconds.
wrk_summary() {
  awk '
    function ms(t) { if (t ~ /us$/) return t / 1000; if (t ~ /ms$/) return t + 0; if (t ~ /s$/) return t * 1000; return t }
    /^Requests\/sec/ { rps = $2 }
    $1 == "50%" { p50 = ms($2) }
    $1 == "99%" { p99 = ms($2) }
    /Non-2xx or 3xx responses/ { errors = $5 }
    END { printf "%s %.2f %.2f %d\n", rps, p50, p99, errors }' <<<"$1"
}

# One wrk run (the URL last among its arguments); with a second crm-api running, one wrk against each
# at once with half the threads and connections, the requests summed and the slower p99 shown.
measure() {
  local name=$1; shift
  local rps p50 p99 errors
  if [[ -z "$SECOND_PID" ]]; then
    local out
    out=$(wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency "$@")
    read -r rps p50 p99 errors < <(wrk_summary "$out")
    printf '%-40s %10s req/s   p50 %7s ms   p99 %7s ms   non-2xx %s\n' "$name" "$rps" "$p50" "$p99" "$errors"
    grep '^refused: ' <<<"$out" | sed 's/^/    /' || true
    return
  fi
  local half_threads=$(( THREADS > 1 ? THREADS / 2 : 1 )) half_connections=$(( CONNECTIONS > 1 ? CONNECTIONS / 2 : 1 ))
  local second=() arg
  for arg in "$@"; do second+=("${arg/:$PORT/:$SECOND_PORT}"); done
  KCRM_BENCH_RUN=a wrk -t"$half_threads" -c"$half_connections" -d"${DURATION}s" --latency "$@" >"$WORK/wrk-a.txt" &
  local first_wrk=$!
  KCRM_BENCH_RUN=b wrk -t"$half_threads" -c"$half_connections" -d"${DURATION}s" --latency "${second[@]}" >"$WORK/wrk-b.txt"
  wait "$first_wrk"
  local a b
  a=$(wrk_summary "$(cat "$WORK/wrk-a.txt")")
  b=$(wrk_summary "$(cat "$WORK/wrk-b.txt")")
  read -r rps p50 p99 errors < <(printf '%s\n%s\n' "$a" "$b" | awk '
    { rps += $1; if ($2 > p50) p50 = $2; if ($3 > p99) p99 = $3; errors += $4 }
    END { printf "%.2f %.2f %.2f %d\n", rps, p50, p99, errors }')
  printf '%-40s %10s req/s   p50 %7s ms   p99 %7s ms   non-2xx %s   (%s + %s req/s)\n' "$name" "$rps" "$p50" "$p99" \
    "$errors" "${a%% *}" "${b%% *}"
  grep -h '^refused: ' "$WORK/wrk-a.txt" "$WORK/wrk-b.txt" | sed 's/^/    /' || true
}

load_average() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"; }

# FIGURES picks some of: session snapshot lead payment (all by default).
wanted() { [[ " ${FIGURES:-session snapshot lead payment signin} " == *" $1 "* ]]; }

echo "wrk: $THREADS threads, $CONNECTIONS connections, ${DURATION}s each, TLS on loopback, $(nproc) cores"
load_average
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
  if wanted signin; then
    # Four at once: the owner's sign-ins from one address beyond five in flight would meet the limit.
    KCRM_BENCH_LOGIN=$(python3 -c 'import json,sys; o=json.load(open(sys.argv[1]))["owner"]; print(json.dumps({"phone":o["phone"],"password":o["password"]}))' "$WORK/credentials.json") \
      CONNECTIONS=4 measure "POST /auth/password/login (4 at once)" --timeout 30s -s bench/server/sign_in.lua "$origin"
    # Five failures hold the phone back; each further attempt is refused by the limit's check alone.
    local held='{"phone":"+79990009999","password":"wrong"}'
    for _ in 1 2 3 4 5; do
      curl -s -o /dev/null --cacert .state/dev-ca.pem -H 'Content-Type: application/json' -d "$held" \
        "https://localhost:$PORT/auth/password/login"
    done
    KCRM_BENCH_LOGIN=$held measure "POST /auth/password/login, held back" -s bench/server/sign_in.lua "$origin"
  fi
  load_average
}

if [[ " $STORES " == *" sqlite "* ]]; then bench_each_variant crm_api_figures; fi

# The seeded station moved into a new PostgreSQL database, served by one or two crm-api of one build
# ("label binary" as from bench_variants).
postgresql_figures() {
  local label=$1 binary=$2 processes=$3 name location
  name="bench_$(date +%s%N)"
  psql -q "$KCRM_TEST_POSTGRESQL" -c "CREATE DATABASE $name" >/dev/null
  location=${KCRM_TEST_POSTGRESQL/\/postgres\?/\/$name?}
  "$CRM_API" migrate-sqlite-to-postgresql --from "$WORK/seeded.sqlite" --to "$location" >/dev/null
  export SERVE_API=$binary
  BENCH_DB=$location bench_serve
  bench_sign_in
  if ((processes == 2)); then start_second "$location"; fi
  echo "-- crm-api on PostgreSQL, $label, $processes process(es)"
  crm_api_figures
  stop_second
  bench_stop
  unset SERVE_API
}
if [[ " $STORES " == *" postgresql "* ]]; then
  while read -r label binary; do
    postgresql_figures "$label" "$binary" 1
    postgresql_figures "$label" "$binary" 2
  done < <(bench_variants)
fi
