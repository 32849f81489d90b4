#!/usr/bin/env bash
# Telephony at a busy station's scale: the demo with 40,000 more exchange calls (a year; KCRM_BENCH_CALLS).
# Times the call journal as the server answers it (median and slowest of RUNS calls, TLS on loopback), then
# the signed webhook deliveries per second from CLIENTS parallel senders, each event new (a real write).
# Usage: bash bench/server/telephony.sh   (RUNS=15 PORT=18446 DELIVERIES=2000 CLIENTS=4 KCRM_BENCH_BUILD_DIR=...)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
RUNS=${RUNS:-15}
PORT=${PORT:-18446}
CALLS=${KCRM_BENCH_CALLS:-40000}
DELIVERIES=${DELIVERIES:-2000}
CLIENTS=${CLIENTS:-4}

source bench/server/lib.sh
bench_build

"$CRM_API" seed-demo --db "$WORK/bench.sqlite" --credentials-json "$WORK/credentials.json" \
  --more-calls "$CALLS" --supplier-key .state/supplier-key.hex >/dev/null
bench_serve --supplier-key .state/supplier-key.hex
bench_sign_in

SHOWN=$(curl -s --cacert .state/dev-ca.pem -H "Authorization: Bearer $TOKEN" \
  "https://localhost:$PORT/partner/native-crm/telephony/calls" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["calls"]))')
bench_measure "call journal" /partner/native-crm/telephony/calls ", $SHOWN rows"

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
