#!/usr/bin/env bash
# The support desk at scale: THREADS conversations of MESSAGES messages each, ADMINS administrators'
# sockets on the realtime channel. Prints the size of the list an administrator gets on joining and of
# the push after one change, and the time from a guest's message to the moment every administrator
# holds the news (median and slowest of ROUNDS; ROUNDS stays within a guest's message budget of 20).
# Before and after in one run: KCRM_BENCH_BEFORE_REF=<commit> (see lib.sh).
# Usage: bash bench/server/support.sh   (THREADS=2000 MESSAGES=20 ADMINS=20 ROUNDS=15 PORT=18447)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
THREADS=${THREADS:-2000}
MESSAGES=${MESSAGES:-20}
ADMINS=${ADMINS:-20}
ROUNDS=${ROUNDS:-15}
PORT=${PORT:-18447}

source bench/server/lib.sh
bench_build
bench_build_before

"$CRM_API" seed-demo --db "$WORK/seeded.sqlite" --credentials-json "$WORK/credentials.json" >/dev/null
python3 - "$WORK/seeded.sqlite" "$THREADS" "$MESSAGES" <<'PY'
import hashlib, os, sqlite3, sys, time, uuid
db, threads, messages = sqlite3.connect(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
now = int(time.time() * 1000)
rows, texts = [], []
for t in range(threads):
    thread_id = str(uuid.uuid4())
    updated = now - (threads - t) * 60000
    rows.append((thread_id, hashlib.sha256(os.urandom(16)).hexdigest(), "Клиент %d" % t, "+7916%07d" % t,
                 "client%d@example.ru" % t, "К", t % 3 == 0 and "closed" or "open", t % 4, updated - messages * 60000, updated))
    for m in range(messages):
        author = "user" if m % 2 == 0 else "admin"
        texts.append((str(uuid.uuid4()), thread_id, author,
                      "Сообщение %d: подскажите, пожалуйста, стоимость замены колодок и запись на ближайшую субботу" % m,
                      updated - (messages - m) * 60000))
db.executemany("INSERT INTO support_threads (id, guest_key_hash, user_name, user_phone, user_email, avatar, status, "
               "unread_by_admin, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
db.executemany("INSERT INTO support_messages (id, thread_id, author, text, created_at) VALUES (?, ?, ?, ?, ?)", texts)
db.commit()
PY
while read -r label binary; do
  cp "$WORK/seeded.sqlite" "$WORK/bench.sqlite"
  SERVE_API=$binary bench_serve
  bench_sign_in admin
  echo "-- crm-api, $label"
  node bench/server/support_clients.mjs "$ROOT/ui/node_modules" "$PORT" "$TOKEN" "$ADMINS" "$ROUNDS" .state/dev-ca.pem
  bench_stop
  rm -f "$WORK"/bench.sqlite*
done < <(bench_variants)
