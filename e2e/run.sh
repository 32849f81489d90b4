#!/usr/bin/env bash
# End-to-end journeys: the real kalderovin-crm under Xvfb, driven through WebKitWebDriver, against
# a real crm-api with a fresh demo database on loopback TLS. Runs in a private network namespace
# when the machine allows it (port 8443, which the dev build trusts, is then always free), with a
# private D-Bus session, an unlocked keyring and HOME/XDG folders of its own, and ends every
# process it started. Screenshots of failed journeys go to e2e/artifacts/.
#
# KCRM_BUILD_DIR      build folder with native/kalderovin-crm and server/crm-api (build/test)
# KCRM_E2E_CLIENT     another client binary;  KCRM_E2E_CRM_API  another crm-api binary
# KCRM_E2E_JOURNEYS   journey files to run (default: e2e/journeys/*.test.mjs)
# KCRM_E2E_SEED_ARGS  more arguments for `crm-api seed-demo` (default: 400 past work orders, so that the
#                     register is longer than a screen; benchmarks ask for thousands)
# KCRM_E2E_SCREEN     size of the X screen (default 1600x1000x24)
# KCRM_E2E_TEST_TIMEOUT  time limit of one journey file in ms (default 180000)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${KCRM_BUILD_DIR:-$ROOT/build/test}
export KCRM_E2E_CLIENT=${KCRM_E2E_CLIENT:-$BUILD/native/kalderovin-crm}
CRM_API=${KCRM_E2E_CRM_API:-$BUILD/server/crm-api}
# The tray host of the private D-Bus session (a test helper of the build tree).
export KCRM_E2E_TRAY_WATCHER=$BUILD/native/kcrm_fake_tray_watcher
STATE=${KCRM_STATE_DIR:-$ROOT/.state}
PORT=8443

for tool in Xvfb dbus-run-session gnome-keyring-daemon gdbus WebKitWebDriver node curl; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is not installed (run scripts/deps.sh)"; exit 1; }
done
for binary in "$KCRM_E2E_CLIENT" "$CRM_API" "$KCRM_E2E_TRAY_WATCHER"; do
  [[ -x $binary ]] || { echo "e2e: $binary is missing: build the test tree first"; exit 1; }
done
[[ -f $STATE/server.pem && -f $STATE/server.key ]] || { echo "e2e: run scripts/state.sh first"; exit 1; }

if [[ -z ${KCRM_E2E_IN_NETNS:-} ]] && command -v ip >/dev/null && unshare --net true 2>/dev/null; then
  exec unshare --net env KCRM_E2E_IN_NETNS=1 bash "$0" "$@"
fi
if [[ -n ${KCRM_E2E_IN_NETNS:-} ]]; then
  ip link set lo up
elif (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
  echo "e2e: port $PORT is taken and no private network namespace is available; stop the other crm-api first"
  exit 1
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kcrm-e2e.XXXXXX")
pids=()
cleanup() {
  local status=$? i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in {1..50}; do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  if ((status != 0)); then
    mkdir -p "$ROOT/e2e/artifacts"
    cp "$WORK"/*.log "$ROOT/e2e/artifacts/" 2>/dev/null || true
    echo "e2e: logs of the failed run are in e2e/artifacts/"
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits until the file has a line matching the pattern, or the process is gone, or time runs out.
wait_for_line() {
  local file=$1 pattern=$2 pid=$3 seconds=$4
  for ((i = 0; i < seconds * 10; i++)); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "e2e: timed out waiting for '$pattern' in $file:"
  tail -n 20 "$file"
  return 1
}

mkdir -p "$WORK"/{home,run,config,data,cache,status,uploads,updates}
chmod 700 "$WORK/run"

# crm-api with a fresh demo station.
read -r -a seed_args <<<"${KCRM_E2E_SEED_ARGS:---history-orders 400}"
supplier_key=()
[[ -f $STATE/supplier-key.hex ]] && supplier_key=(--supplier-key "$STATE/supplier-key.hex")
"$CRM_API" seed-demo --db "$WORK/crm.db" --credentials-json "$WORK/credentials.json" "${seed_args[@]}" \
  "${supplier_key[@]}" --uploads "$WORK/uploads" >"$WORK/seed.log" 2>&1 || { cat "$WORK/seed.log"; exit 1; }
"$CRM_API" serve --listen 127.0.0.1 --port "$PORT" --cert "$STATE/server.pem" --key "$STATE/server.key" \
  --db "$WORK/crm.db" --uploads "$WORK/uploads" --updates "$WORK/updates" "${supplier_key[@]}" >"$WORK/crm-api.log" 2>&1 &
pids+=($!)
wait_for_line "$WORK/crm-api.log" "crm-api listening on" "${pids[-1]}" 30

# X server on a free display.
Xvfb -displayfd 3 -screen 0 "${KCRM_E2E_SCREEN:-1600x1000x24}" -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
pids+=($!)
wait_for_line "$WORK/display" "[0-9]" "${pids[-1]}" 15
export DISPLAY=":$(head -n1 "$WORK/display")"

export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/run XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data
export XDG_CACHE_HOME=$WORK/cache NO_AT_BRIDGE=1 GDK_BACKEND=x11
# GTK and WebKit keep allocations for the life of the process.
export ASAN_OPTIONS=detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}
export KCRM_E2E_WORK=$WORK KCRM_E2E_STATUS_DIR=$WORK/status KCRM_E2E_CREDENTIALS=$WORK/credentials.json
# The journeys that play the station's exchange or a marketplace client run crm-api commands themselves.
export KCRM_E2E_CRM_API=$CRM_API KCRM_E2E_DB=$WORK/crm.db KCRM_E2E_CA=$STATE/dev-ca.pem
export KCRM_E2E_SUPPLIER_KEY=${supplier_key[1]:-}
export KCRM_E2E_ARTIFACTS=$ROOT/e2e/artifacts KCRM_E2E_LAUNCHER=$ROOT/e2e/lib/launch-client.sh
# The update journey: the folder crm-api serves at /updates/, the key that signs releases, the next
# release of the client, and the stand-in for the system's package installer that the client runs.
export KCRM_E2E_UPDATES=$WORK/updates KCRM_E2E_UPDATE_KEY=$STATE/update-key.sec
export KCRM_E2E_NEXT_CLIENT=$BUILD/native/kalderovin-crm-next
export KCRM_UPDATE_INSTALLER=$ROOT/e2e/lib/stand-in-installer.sh
if [[ -n ${KCRM_E2E_JOURNEYS:-} ]]; then
  export KCRM_E2E_JOURNEYS
else
  KCRM_E2E_JOURNEYS=$(printf '%s ' "$ROOT"/e2e/journeys/*.test.mjs)
  export KCRM_E2E_JOURNEYS
fi

dbus-run-session -- bash "$ROOT/e2e/lib/in-session.sh"
