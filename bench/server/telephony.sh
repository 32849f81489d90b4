#!/usr/bin/env bash
# Telephony at a busy station's scale: the demo with 40,000 more exchange calls (a year; KCRM_BENCH_CALLS).
# Times the call journal as the server answers it (median and slowest of RUNS calls, TLS on loopback), then
# the signed webhook deliveries per second from CLIENTS parallel senders, each event new (a real write).
# Usage: bash bench/server/telephony.sh   (RUNS=15 PORT=18446 DELIVERIES=2000 CLIENTS=4 KCRM_BENCH_BUILD_DIR=...)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${KCRM_BENCH_BUILD_DIR:-$ROOT/build/bench}
RUNS=${RUNS:-15}
PORT=${PORT:-18446}
CALLS=${KCRM_BENCH_CALLS:-40000}
DELIVERIES=${DELIVERIES:-2000}
CLIENTS=${CLIENTS:-4}

bash scripts/state.sh >/dev/null
if [[ -z ${KCRM_BENCH_BUILD_DIR:-} ]]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKCRM_BUILD_TESTS=OFF -DKCRM_BUILD_BENCH=OFF \
    -DKCRM_BUILD_DESKTOP=OFF >/dev/null
  if ! build_log=$(cmake --build "$BUILD" -j "${JOBS:-2}" --target crm-api 2>&1); then
    tail -n 30 <<<"$build_log"
    exit 1
  fi
fi

WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
  if [[ -n "$SERVER_PID" ]]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

"$BUILD/server/crm-api" seed-demo --db "$WORK/bench.sqlite" --credentials-json "$WORK/credentials.json" \
  --more-calls "$CALLS" --supplier-key .state/supplier-key.hex >/dev/null
"$BUILD/server/crm-api" serve --listen 127.0.0.1 --port "$PORT" --cert .state/server.pem --key .state/server.key \
  --db "$WORK/bench.sqlite" --supplier-key .state/supplier-key.hex >"$WORK/server.log" 2>&1 &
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

times=$(for _ in $(seq 1 "$RUNS"); do
  curl -s -o /dev/null -w '%{http_code} %{time_starttransfer}\n' --cacert .state/dev-ca.pem \
    -H "Authorization: Bearer $TOKEN" "https://localhost:$PORT/partner/native-crm/telephony/calls"
done)
if grep -qv '^200 ' <<<"$times"; then echo "bench: the call list answered $(grep -v '^200 ' <<<"$times" | head -1)"; exit 1; fi
SHOWN=$(curl -s --cacert .state/dev-ca.pem -H "Authorization: Bearer $TOKEN" \
  "https://localhost:$PORT/partner/native-crm/telephony/calls" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["calls"]))')
awk -v shown="$SHOWN" '{ t[NR] = $2 * 1000 } END {
  n = asort(t); printf "%-40s median %7.1f ms   slowest %7.1f ms   (%d calls, %d rows)\n", "call journal", t[int((n + 1) / 2)], t[n], n, shown }' <<<"$times"

python3 - "$WORK/credentials.json" "$PORT" "$DELIVERIES" "$CLIENTS" <<'PY'
import hashlib, hmac, http.client, json, ssl, sys, threading, time, uuid
creds = json.load(open(sys.argv[1]))["telephony"]
port, total, clients = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
context = ssl.create_default_context(cafile=".state/dev-ca.pem")
failures = []

def send(count):
    conn = http.client.HTTPSConnection("localhost", port, context=context)
    for _ in range(count):
        body = json.dumps({"eventId": "bench-" + str(uuid.uuid4()), "direction": "INBOUND", "outcome": "MISSED",
                           "phone": "+7903%07d" % (hash(uuid.uuid4()) % 10000000), "occurredAt": time.strftime("%Y-%m-%dT%H:%M:%S+00:00", time.gmtime()),
                           "durationSeconds": 0}).encode()
        ts = str(int(time.time()))
        mac = hmac.new(creds["signingSecret"].encode(), ts.encode() + b"." + body, hashlib.sha256).hexdigest()
        conn.request("POST", creds["webhookPath"], body, {"Content-Type": "application/json",
                     "x-kalderovin-timestamp": ts, "x-kalderovin-signature": "sha256=" + mac})
        reply = conn.getresponse()
        reply.read()
        if reply.status != 200:
            failures.append(reply.status)

started = time.monotonic()
threads = [threading.Thread(target=send, args=(total // clients,)) for _ in range(clients)]
for t in threads: t.start()
for t in threads: t.join()
elapsed = time.monotonic() - started
sent = (total // clients) * clients
print("%-40s %7.0f per second   (%d deliveries, %d senders, %d refused)" % ("signed webhook deliveries", sent / elapsed, sent, clients, len(failures)))
sys.exit(1 if failures else 0)
PY
