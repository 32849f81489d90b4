#!/usr/bin/env bash
# The crm-api program itself: seeds a demo database, starts `serve` on a free port with a throwaway
# certificate, answers one request and stops on SIGTERM. Catches what in-process server tests cannot
# (how the program is linked and how `serve` wires its parts).
set -euo pipefail
CRM_API=$1
WORK=$(mktemp -d)
SERVER=
cleanup() {
  [[ -n $SERVER ]] && kill "$SERVER" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout "$WORK/key.pem" -out "$WORK/cert.pem" \
  >/dev/null 2>&1
"$CRM_API" seed-demo --db "$WORK/crm.db" --credentials-json "$WORK/credentials.json" >/dev/null
"$CRM_API" serve --listen 127.0.0.1 --port 0 --cert "$WORK/cert.pem" --key "$WORK/key.pem" --db "$WORK/crm.db" \
  --uploads "$WORK/uploads" --updates "$WORK/updates" >"$WORK/out.log" 2>&1 &
SERVER=$!
for _ in $(seq 1 300); do
  grep -q "crm-api listening on" "$WORK/out.log" && break
  kill -0 "$SERVER" 2>/dev/null || break
  sleep 0.1
done
port=$(sed -n 's#^crm-api listening on https://[^:]*:\([0-9]*\)$#\1#p' "$WORK/out.log")
[[ -n $port ]] || { echo "serve did not start:"; cat "$WORK/out.log"; exit 1; }
answer=$(curl -sk --max-time 20 "https://127.0.0.1:$port/auth/session")
grep -q '"authenticated"' <<<"$answer" || { echo "unexpected answer: $answer"; cat "$WORK/out.log"; exit 1; }
kill -TERM "$SERVER"
wait "$SERVER" || { echo "serve ended with an error:"; cat "$WORK/out.log"; exit 1; }
SERVER=
grep -q "crm-api stopped" "$WORK/out.log" || { cat "$WORK/out.log"; exit 1; }
