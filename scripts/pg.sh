#!/usr/bin/env bash
# Runs a command beside a private PostgreSQL 15 server: a new cluster in a temporary folder, reachable
# only on a Unix socket there, stopped and deleted when the command ends. The command finds the
# server's connection string in KCRM_TEST_POSTGRESQL. PostgreSQL refuses to run as root: as root the
# cluster runs as the unprivileged system user kcrm-pg (made when missing).
#   bash scripts/pg.sh <command> [args...]
set -euo pipefail
PG_BIN=${KCRM_PG_BIN:-/usr/lib/postgresql/15/bin}
[[ $# -gt 0 ]] || { echo "usage: pg.sh <command> [args...]" >&2; exit 2; }
[[ -x $PG_BIN/initdb ]] || { echo "pg.sh: no PostgreSQL 15 in $PG_BIN (bash scripts/deps.sh installs it)" >&2; exit 2; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kcrm-pg-XXXXXX")
as_owner=()
if [[ $(id -u) -eq 0 ]]; then
  owner=kcrm-pg
  id -u "$owner" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$owner" 2>/dev/null ||
    id -u "$owner" >/dev/null
  chown "$owner" "$WORK"
  as_owner=(setpriv --reuid="$owner" --regid="$(id -g "$owner")" --clear-groups --)
fi
chmod 755 "$WORK"

stop() {
  "${as_owner[@]}" "$PG_BIN/pg_ctl" -D "$WORK/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap stop EXIT

"${as_owner[@]}" "$PG_BIN/initdb" -D "$WORK/data" -U crm -A trust -E UTF8 --locale=C --no-sync >"$WORK/initdb.log" 2>&1 ||
  { cat "$WORK/initdb.log" >&2; exit 1; }
mkdir -p "$WORK/socket"
[[ ${#as_owner[@]} -eq 0 ]] || chown kcrm-pg "$WORK/socket"
options="-c listen_addresses='' -c unix_socket_directories='$WORK/socket' -c fsync=off -c synchronous_commit=off"
options+=" -c full_page_writes=off -c max_connections=300 -c shared_buffers=64MB"
"${as_owner[@]}" "$PG_BIN/pg_ctl" -D "$WORK/data" -l "$WORK/server.log" -o "$options" -w -t 60 start >/dev/null ||
  { cat "$WORK/server.log" >&2; exit 1; }

export KCRM_TEST_POSTGRESQL="postgresql:///postgres?host=$WORK/socket&user=crm"
set +e
"$@"
status=$?
exit $status
