#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring (Secret Service).
set -euo pipefail
if [[ -z "${KCRM_IN_KEYRING_SESSION:-}" ]]; then
  export KCRM_IN_KEYRING_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi
export HOME=$(mktemp -d)
trap 'rm -rf "$HOME"' EXIT
eval "$(printf 'kcrm-test-keyring\n' | gnome-keyring-daemon --unlock --components=secrets)"
export KCRM_TEST_KEYRING=1
"$@"
