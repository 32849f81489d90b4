#!/usr/bin/env bash
# Second half of e2e/run.sh, inside the private D-Bus session: an unlocked keyring, a tray host, the
# WebDriver server on a free port, then the journeys.
set -euo pipefail
pids=()
cleanup() {
  local i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in {1..50}; do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A keyring with a non-empty password, unlocked, or the "login" collection is never created.
head -c 24 /dev/urandom | base64 | tr -d '\n' |
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$KCRM_E2E_WORK/keyring.log" 2>&1 &
pids+=($!)
for _ in {1..100}; do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true && break
  sleep 0.1
done

# A StatusNotifierWatcher, as a desktop panel runs one: with a tray host, closing the window hides it.
"$KCRM_E2E_TRAY_WATCHER" >"$KCRM_E2E_WORK/tray-watcher.log" 2>&1 &
pids+=($!)
for _ in {1..100}; do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true && break
  sleep 0.1
done

port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });')
WebKitWebDriver --port="$port" --host=local --replace-on-new-session >"$KCRM_E2E_WORK/webdriver.log" 2>&1 &
pids+=($!)
for _ in {1..100}; do
  curl -sf --max-time 1 "http://127.0.0.1:$port/status" >/dev/null && break
  sleep 0.1
done
export KCRM_E2E_DRIVER_URL=http://127.0.0.1:$port

run_journey() {
  node --test --test-concurrency=1 --test-timeout="${KCRM_E2E_TEST_TIMEOUT:-180000}" "$1"
}

# One file at a time; a file that fails runs once more, and a pass on that second run is reported
# by name, so that a journey sensitive to a loaded machine shows up without failing the whole run.
read -r -a journeys <<<"$KCRM_E2E_JOURNEYS"
failed=()
for journey in "${journeys[@]}"; do
  run_journey "$journey" || failed+=("$journey")
done
status=0
for journey in "${failed[@]}"; do
  echo "e2e: $(basename "$journey") failed; running it once more"
  if run_journey "$journey"; then
    echo "e2e: WARNING: $(basename "$journey") passed only on its second run"
  else
    echo "e2e: $(basename "$journey") failed twice"
    status=1
  fi
done
exit "$status"
