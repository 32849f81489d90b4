#!/usr/bin/env bash
# Main job: builds crm-api and the desktop client, prepares a local demo station and starts both.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
# Let ccache share objects between clones of the repository.
export CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=true
BUILD=${KCRM_RUN_BUILD_DIR:-$ROOT/build/dev}

bash scripts/deps.sh
bash scripts/state.sh
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKCRM_PROFILE=dev \
  -DKCRM_BUILD_TESTS=OFF -DKCRM_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}"

# ---- local crm-api with the demo station ----------------------------------------------------
STATE=$ROOT/.state
CRM_API=$BUILD/server/crm-api
CRM_API_PORT=${CRM_API_PORT:-8443}
if [[ ! -f "$STATE/demo.sqlite" ]]; then
  echo "run: creating the demo station in .state/demo.sqlite"
  rm -f "$STATE/demo.sqlite.new"*
  mkdir -p "$STATE/uploads"
  (umask 077 && "$CRM_API" seed-demo --db "$STATE/demo.sqlite.new" --credentials-json "$STATE/demo-credentials.json" \
    --supplier-key "$STATE/supplier-key.hex" --uploads "$STATE/uploads" >"$STATE/demo-credentials.txt")
  mv "$STATE/demo.sqlite.new" "$STATE/demo.sqlite"
fi
chmod 600 "$STATE/demo-credentials.txt" "$STATE/demo-credentials.json" 2>/dev/null || true
cat "$STATE/demo-credentials.txt"

mkdir -p "$STATE/uploads" "$STATE/updates/crm"
CRM_API_PID=
stop_crm_api() {
  if [[ -n "$CRM_API_PID" ]] && kill -0 "$CRM_API_PID" 2>/dev/null; then
    kill -TERM "$CRM_API_PID" 2>/dev/null || true
    wait "$CRM_API_PID" 2>/dev/null || true
  fi
}
trap stop_crm_api EXIT
"$CRM_API" serve --listen 127.0.0.1 --port "$CRM_API_PORT" --cert "$STATE/server.pem" --key "$STATE/server.key" \
  --db "$STATE/demo.sqlite" --uploads "$STATE/uploads" --updates "$STATE/updates" --supplier-key "$STATE/supplier-key.hex" \
  >"$STATE/crm-api.log" 2>&1 &
CRM_API_PID=$!
for _ in $(seq 1 100); do
  grep -q "crm-api listening" "$STATE/crm-api.log" 2>/dev/null && break
  kill -0 "$CRM_API_PID" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "crm-api listening" "$STATE/crm-api.log" 2>/dev/null; then
  echo "run: crm-api did not start:"; cat "$STATE/crm-api.log"; exit 1
fi
echo "run: $(head -n 1 "$STATE/crm-api.log") (log: .state/crm-api.log)"

# ---- desktop client -------------------------------------------------------------------------
client_status=0
bash scripts/run-client.sh "$BUILD" || client_status=$?
# Without a desktop session crm-api (when started above) keeps serving until Ctrl+C.
if ((client_status == 3)) && [[ -n ${CRM_API_PID:-} ]]; then
  wait "$CRM_API_PID"
fi
exit $((client_status == 3 ? 0 : client_status))
