#!/usr/bin/env bash
# WebDriver starts the client through this script so that the journeys can read its exit code.
"$KCRM_E2E_CLIENT" "$@"
code=$?
echo "$code" >"$KCRM_E2E_STATUS_DIR/last-exit.tmp"
mv "$KCRM_E2E_STATUS_DIR/last-exit.tmp" "$KCRM_E2E_STATUS_DIR/last-exit"
exit "$code"
