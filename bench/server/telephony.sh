#!/usr/bin/env bash
# Telephony at a busy station's scale: the demo with 40,000 more exchange calls (a year; KCRM_BENCH_CALLS).
# Times the call journal as the server answers it (median and slowest of RUNS calls, TLS on loopback), then
# signed webhook deliveries per second: wrk (THREADS threads, CLIENTS keep-alive connections, TLS on
# loopback, DURATION seconds) sends events signed beforehand, each new (a real write: event, lead, call);
# the server's CPU time per delivery is read from /proc around the run. With KCRM_BENCH_BEFORE_REF (see
# lib.sh) the same figures of that commit come first. FIGURES picks some of: journal deliveries.
# Usage: bash bench/server/telephony.sh   (RUNS=15 PORT=18446 DURATION=5 CLIENTS=4 THREADS=2 KCRM_BENCH_CALLS=...)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
RUNS=${RUNS:-15}
PORT=${PORT:-18446}
CALLS=${KCRM_BENCH_CALLS:-40000}
DURATION=${DURATION:-5}
CLIENTS=${CLIENTS:-4}
THREADS=${THREADS:-2}
# More events than the fastest server takes in DURATION seconds: a sender that runs out stops early.
DELIVERIES=${DELIVERIES:-$((DURATION * 6000))}

source bench/server/lib.sh
bench_build
bench_build_before

if ! command -v wrk >/dev/null; then
  echo "bench: installing wrk"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q wrk >/dev/null
fi

"$CRM_API" seed-demo --db "$WORK/seeded.sqlite" --credentials-json "$WORK/credentials.json" \
  --more-calls "$CALLS" --supplier-key .state/supplier-key.hex >/dev/null
echo "crm-api, the demo with $CALLS more calls, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

wanted() { [[ " ${FIGURES:-journal deliveries} " == *" $1 "* ]]; }

# User plus system CPU ticks of the server so far.
server_ticks() { awk '{ print $14 + $15 }' "/proc/$SERVER_PID/stat"; }

# "timestamp<TAB>signature<TAB>body" lines of new MISSED calls from random phones, signed now with the
# demo webhook's secret (the run lasts seconds, well inside the accepted clock skew).
sign_deliveries() {
  python3 - "$WORK/credentials.json" "$DELIVERIES" >"$WORK/deliveries.tsv" <<'PY'
import hashlib, hmac, json, random, sys, time, uuid
secret = json.load(open(sys.argv[1]))["telephony"]["signingSecret"].encode()
run = uuid.uuid4().hex[:8]
now = time.time()
occurred = time.strftime("%Y-%m-%dT%H:%M:%S+00:00", time.gmtime(now))
ts = str(int(now))
for n in range(int(sys.argv[2])):
    body = json.dumps({"eventId": "bench-%s-%d" % (run, n), "direction": "INBOUND", "outcome": "MISSED",
                       "phone": "+7903%07d" % random.randrange(10000000), "occurredAt": occurred,
                       "durationSeconds": 0}, separators=(",", ":"))
    mac = hmac.new(secret, ts.encode() + b"." + body.encode(), hashlib.sha256).hexdigest()
    print("%s\tsha256=%s\t%s" % (ts, mac, body))
PY
}

telephony_figures() {
  if wanted journal; then
    local shown
    shown=$(curl -s --cacert .state/dev-ca.pem -H "Authorization: Bearer $TOKEN" \
      "https://localhost:$PORT/partner/native-crm/telephony/calls" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["calls"]))')
    bench_measure "call journal" /partner/native-crm/telephony/calls ", $shown rows"
  fi
  if wanted deliveries; then
    sign_deliveries
    local webhook_path out ticks_before ticks_after requests rps
    webhook_path=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["telephony"]["webhookPath"])' \
      "$WORK/credentials.json")
    ticks_before=$(server_ticks)
    out=$(KCRM_BENCH_DELIVERIES=$WORK/deliveries.tsv KCRM_BENCH_WEBHOOK_PATH=$webhook_path KCRM_BENCH_THREADS=$THREADS \
      wrk -t"$THREADS" -c"$CLIENTS" -d"${DURATION}s" --latency -s bench/server/webhook_deliveries.lua \
      "https://127.0.0.1:$PORT")
    ticks_after=$(server_ticks)
    requests=$(awk '/requests in/ { print $1 }' <<<"$out")
    rps=$(awk '/^Requests\/sec/ { print $2 }' <<<"$out")
    printf '%-44s %8.0f per second   p50 %8s   p99 %8s   server CPU %.2f ms each   (%d deliveries, %d connections)\n' \
      "signed webhook deliveries" "$rps" "$(awk '$1 == "50%" { print $2 }' <<<"$out")" \
      "$(awk '$1 == "99%" { print $2 }' <<<"$out")" \
      "$(awk -v t=$((ticks_after - ticks_before)) -v n="$requests" -v hz="$(getconf CLK_TCK)" 'BEGIN { print t * 1000 / hz / n }')" \
      "$requests" "$CLIENTS"
    grep '^deliveries: ' <<<"$out" | sed 's/^/    /'
    if ! grep -q '^deliveries: refused 0, duplicate 0, threads out of events 0$' <<<"$out"; then
      echo "bench: deliveries were refused, repeated or ran out (raise DELIVERIES)"
      exit 1
    fi
  fi
}
bench_each_variant telephony_figures --supplier-key .state/supplier-key.hex
