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
# The daemon claims its bus name after it has forked: until then a call would have D-Bus start a second,
# locked daemon that asks for a password nobody can type.
for _ in {1..100}; do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true && break
  sleep 0.1
done
export KCRM_TEST_KEYRING=1
"$@"
