#!/usr/bin/env bash
# The command lines of both programs, run as a user runs them (no display, no session bus):
# each case is program, arguments, expected exit code and a pattern its output must hold.
set -uo pipefail
CLIENT=$1
CRM_API=$2
VERSION=$3

failures=0
check() {
  local program=$1 expected_code=$2 pattern=$3; shift 3
  local output code
  output=$(env -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS=disabled: "$program" "$@" 2>&1)
  code=$?
  if [[ $code != "$expected_code" ]] || ! grep -qE -- "$pattern" <<<"$output"; then
    echo "FAIL: $(basename "$program") $* -> exit $code (want $expected_code), output:"
    echo "$output" | sed 's/^/    /'
    echo "    (want a line matching: $pattern)"
    failures=$((failures + 1))
  fi
}

check "$CLIENT" 0 "^КАЛДЕРОВИН CRM ${VERSION//./\\.}\$" --version
check "$CLIENT" 0 '^Usage: kalderovin-crm ' --help
check "$CLIENT" 2 "^kalderovin-crm: unknown option '--bogus'" --bogus
check "$CLIENT" 2 "^kalderovin-crm: unexpected argument 'extra'" --version extra
check "$CRM_API" 0 "^crm-api ${VERSION//./\\.}\$" --version
check "$CRM_API" 0 '^usage: crm-api COMMAND' --help
check "$CRM_API" 2 "^crm-api: unknown option '--bogus'" --bogus
check "$CRM_API" 2 "^crm-api: unknown command 'srve'" srve
check "$CRM_API" 2 '^crm-api: unknown option --bogus' serve --bogus x

((failures == 0)) || { echo "$failures command-line case(s) failed"; exit 1; }
echo "command lines: ok"
