#!/usr/bin/env bash
# Stands in for the system's package installer in the journeys (the client runs it as
# `stand-in-installer.sh PACKAGE` when KCRM_UPDATE_INSTALLER names it). It installs the package the
# way dpkg does, into the root named by $KCRM_E2E_STATUS_DIR/install-root instead of /: every file
# is unpacked beside its target and renamed over it, so a running program keeps its old file. It
# records the package it was given and the helper process that starts the program again afterwards.
set -euo pipefail
package=${!#}
status=$KCRM_E2E_STATUS_DIR
root=$(<"$status/install-root")
staging=$(mktemp -d "$root.unpack.XXXXXX")
trap 'rm -rf "$staging"' EXIT
dpkg-deb -x "$package" "$staging"
(cd "$staging" && find . -type f -print0) | while IFS= read -r -d '' file; do
  mkdir -p "$(dirname "$root/$file")"
  mv -f "$staging/$file" "$root/$file"
done
{
  echo "package=$(dpkg-deb -f "$package" Package) $(dpkg-deb -f "$package" Version)"
  echo "file=$(basename "$package")"
} >"$status/installed.tmp"
echo "$PPID" >"$status/relaunch-pid"
mv "$status/installed.tmp" "$status/installed"
