#!/usr/bin/env bash
# The two Debian packages, made from a built tree: lintian finds no errors, the desktop entry and
# the AppStream metainfo validate, both unpack into a temporary root with the files a system
# needs, and the unpacked client, with the system's libraries, starts under Xvfb against the
# unpacked crm-api and shows the sign-in screen.
#
#   packaging/tests/package_test.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
REPO=$PWD
BUILD=$(realpath "${1:?usage: package_test.sh BUILD_DIR}")
APP_ID=ru.kalderovin.crm

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kcrm-packages.XXXXXX")
lintian_pid=
trap '[[ -n $lintian_pid ]] && kill "$lintian_pid" 2>/dev/null && wait "$lintian_pid"; rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "packages: $*"
  failures=$((failures + 1))
}

# CPack straight over the built tree: the test build already holds every installed file, so
# nothing is built a second time (the `package` target would build everything first).
echo "packages: making kalderovin-crm and crm-api packages from $BUILD"
rm -f "$BUILD"/packages/*.deb
(cd "$BUILD" && cpack -G DEB --config CPackConfig.cmake) >"$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; exit 1; }
client_deb=$(ls "$BUILD"/packages/kalderovin-crm_*.deb)
server_deb=$(ls "$BUILD"/packages/crm-api_*.deb)

echo "packages: made in $SECONDS s; lintian runs beside the other checks"
# lintian reads every binary of both packages and takes the longest; it needs no display.
lintian --fail-on error --suppress-tags no-manual-page "$client_deb" "$server_deb" >"$WORK/lintian.log" 2>&1 &
lintian_pid=$!

ROOT=$WORK/root
dpkg-deb -x "$client_deb" "$ROOT"
dpkg-deb -x "$server_deb" "$ROOT"
dpkg-deb -e "$server_deb" "$WORK/server-control"

desktop-file-validate "$ROOT/usr/share/applications/$APP_ID.desktop" || fail "the desktop entry does not validate"
appstreamcli validate --no-net --explain "$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml" ||
  fail "the AppStream metainfo does not validate"

# The files each package must bring.
for file in usr/bin/kalderovin-crm usr/share/applications/$APP_ID.desktop usr/share/metainfo/$APP_ID.metainfo.xml \
  usr/share/doc/kalderovin-crm/copyright usr/bin/crm-api lib/systemd/system/crm-api.service \
  etc/crm-api/crm-api.conf usr/share/doc/crm-api/copyright; do
  [[ -f $ROOT/$file ]] || fail "missing /$file"
done
for size in 16 24 32 48 64 128 256; do
  icon=$ROOT/usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png
  if [[ ! -f $icon ]] || ! identify -format '%wx%h' "$icon" | grep -qx "${size}x${size}"; then
    fail "no ${size}x${size} icon"
  fi
done
grep -qx "Icon=$APP_ID" "$ROOT/usr/share/applications/$APP_ID.desktop" || fail "the desktop entry names another icon"
grep -qx "/etc/crm-api/crm-api.conf" "$WORK/server-control/conffiles" || fail "the configuration is no conffile"
# Fonts with Cyrillic come with the client.
dpkg-deb -f "$client_deb" Depends | grep -q 'fonts-dejavu-core' || fail "the client does not depend on Cyrillic fonts"
dpkg-deb -f "$client_deb" Depends | grep -q 'libwebkit2gtk-4.1-0' || fail "the client's Depends are not computed"

# The unit: its own user, the database under /var/lib/crm-api, the settings file, hardened.
unit=$ROOT/lib/systemd/system/crm-api.service
for line in User=crm-api Group=crm-api StateDirectory=crm-api EnvironmentFile=/etc/crm-api/crm-api.conf \
  "ExecStart=/usr/bin/crm-api serve" NoNewPrivileges=yes ProtectSystem=strict PrivateTmp=yes; do
  grep -qx -- "$line" "$unit" || fail "the unit lacks $line"
done
grep -qx 'CRM_API_DB=/var/lib/crm-api/crm.db' "$ROOT/etc/crm-api/crm-api.conf" || fail "the database is not under /var/lib/crm-api"
if command -v systemd-analyze >/dev/null; then
  # The unit's syntax (its binary is checked from the unpacked root).
  sed "s#/usr/bin/crm-api#$ROOT/usr/bin/crm-api#" "$unit" >"$WORK/crm-api.service"
  systemd-analyze verify "$WORK/crm-api.service" 2>&1 | grep -v "Failed to \(open\|load\)\|No such file" | grep . &&
    fail "systemd-analyze finds faults in the unit"
fi

# The unpacked programs run with the system's libraries, from no build folder.
[[ $("$ROOT/usr/bin/kalderovin-crm" --version) == "КАЛДЕРОВИН CRM "* ]] || fail "the installed client has no --version"
[[ $("$ROOT/usr/bin/crm-api" --version) == "crm-api "* ]] || fail "the installed crm-api has no --version"

echo "packages: the installed client under Xvfb"
KCRM_BUILD_DIR=$BUILD KCRM_E2E_CLIENT=$ROOT/usr/bin/kalderovin-crm KCRM_E2E_CRM_API=$ROOT/usr/bin/crm-api \
  KCRM_E2E_SEED_ARGS="--history-orders 0" KCRM_E2E_JOURNEYS=$REPO/packaging/tests/installed-client.test.mjs \
  bash e2e/run.sh || fail "the installed client did not show the sign-in screen"

echo "packages: waiting for lintian"
lintian_status=0
wait "$lintian_pid" || lintian_status=$?
lintian_pid=
((lintian_status == 0)) || fail "lintian reports errors"
grep -v '^running with root privileges' "$WORK/lintian.log" || true

((failures == 0)) || { echo "packages: $failures check(s) failed"; exit 1; }
echo "packages: ok ($SECONDS s)"
