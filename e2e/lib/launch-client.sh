#!/usr/bin/env bash
# WebDriver starts the client through this script so that the journeys can read its exit code.
# A journey may name another client binary (an installed copy) in $KCRM_E2E_STATUS_DIR/client-binary.
client=$KCRM_E2E_CLIENT
[[ -s $KCRM_E2E_STATUS_DIR/client-binary ]] && client=$(<"$KCRM_E2E_STATUS_DIR/client-binary")
"$client" "$@"
code=$?
echo "$code" >"$KCRM_E2E_STATUS_DIR/last-exit.tmp"
mv "$KCRM_E2E_STATUS_DIR/last-exit.tmp" "$KCRM_E2E_STATUS_DIR/last-exit"
exit "$code"
