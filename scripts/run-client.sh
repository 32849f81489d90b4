#!/usr/bin/env bash
# Desktop part of scripts/run.sh: starts kalderovin-crm from the given build folder against the
# local crm-api and returns when the client quits (tray menu "Выйти из приложения").
# Without a graphical session it says so and returns 3, leaving crm-api to the caller.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/dev}
CLIENT=$BUILD/native/kalderovin-crm
if [[ ! -x $CLIENT ]]; then
  echo "run: $CLIENT was not built (the desktop client needs GTK 3 and WebKitGTK 4.1: scripts/deps.sh)"
  exit 1
fi
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  cat <<TEXT
run: no graphical desktop session here (neither DISPLAY nor WAYLAND_DISPLAY is set).
run: kalderovin-crm is a desktop application and needs one; crm-api keeps serving the demo station.
run: the demo sign-in (phone and password) is in .state/demo-credentials.txt.
run: from a desktop session on this machine, start: $CLIENT
TEXT
  exit 3
fi
echo "run: starting the desktop client; quit it from its tray menu (\"Выйти из приложения\")"
"$CLIENT"
