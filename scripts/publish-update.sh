#!/usr/bin/env bash
# Publishes a desktop release into the update folder that the local crm-api serves under /updates/.
#
#   scripts/publish-update.sh VERSION PACKAGE [UPDATES_DIR]
#
#   VERSION      semantic version of the release, e.g. 0.3.13 or 0.4.0-rc.1
#   PACKAGE      the kalderovin-crm Debian package of that version (`cpack` in a release build);
#                the client hands it to the system's package installer
#   UPDATES_DIR  the folder served at /updates/ (default: $KCRM_UPDATES_DIR, else .state/updates)
#
# Environment:
#   KCRM_SITE_ORIGIN       origin the client fetches updates from (default https://localhost:8443)
#   KCRM_UPDATE_KEY        minisign secret key without password (default .state/update-key.sec,
#                          made by scripts/state.sh)
#   KCRM_UPDATE_NOTES      release notes (default none)
#   KCRM_UPDATE_PLATFORM   manifest platform key (default linux-x86_64)
#
# Writes UPDATES_DIR/crm/kalderovin-crm-VERSION-PLATFORM.deb, its .minisig, and
# UPDATES_DIR/crm/latest.json (replaced atomically), whose platform entry carries the package's URL
# and its signature file Base64-encoded.
set -euo pipefail
cd "$(dirname "$0")/.."

if (($# < 2 || $# > 3)); then
  sed -n '2,9p' "$0" >&2
  exit 2
fi
version=$1
package=$2
updates_dir=${3:-${KCRM_UPDATES_DIR:-.state/updates}}
origin=${KCRM_SITE_ORIGIN:-https://localhost:8443}
key=${KCRM_UPDATE_KEY:-.state/update-key.sec}
platform=${KCRM_UPDATE_PLATFORM:-linux-x86_64}
notes=${KCRM_UPDATE_NOTES:-}

num='(0|[1-9][0-9]*)'
ident='[0-9A-Za-z-]+'
if ! [[ $version =~ ^$num\.$num\.$num(-$ident(\.$ident)*)?(\+$ident(\.$ident)*)?$ ]]; then
  echo "publish-update: '$version' is not a semantic version" >&2
  exit 2
fi
if ! [[ $platform =~ ^[a-z0-9_-]+$ ]]; then
  echo "publish-update: '$platform' is not a platform key" >&2
  exit 2
fi
[[ -f $package ]] || { echo "publish-update: no package at $package" >&2; exit 2; }
# The package must be the client's, of this very version (a semantic pre-release "-rc.1" is "~rc.1"
# in Debian's ordering, so that the release sorts after it).
deb_version=${version/-/\~}
name=$(dpkg-deb -f "$package" Package 2>/dev/null) || true
package_version=$(dpkg-deb -f "$package" Version 2>/dev/null) || true
if [[ $name != kalderovin-crm || $package_version != "$deb_version" ]]; then
  echo "publish-update: $package is not the kalderovin-crm package of version $deb_version" >&2
  exit 2
fi
[[ -f $key ]] || { echo "publish-update: no signing key at $key (run scripts/state.sh)" >&2; exit 2; }
[[ $origin == https://* ]] || { echo "publish-update: the site origin must be https" >&2; exit 2; }

crm_dir=$updates_dir/crm
mkdir -p "$crm_dir"
file=kalderovin-crm-$version-$platform.deb
install -m 0644 "$package" "$crm_dir/$file"
minisign -S -s "$key" -m "$crm_dir/$file" -x "$crm_dir/$file.minisig" \
  -t "file:$file version:$version" </dev/null >/dev/null

tmp=$(mktemp "$crm_dir/.latest.json.XXXXXX")
trap 'rm -f "$tmp"' EXIT
jq -n \
  --arg version "$version" \
  --arg notes "$notes" \
  --arg pub_date "$(date -u +%Y-%m-%dT%H:%M:%SZ)" \
  --arg platform "$platform" \
  --arg url "${origin%/}/updates/crm/$file" \
  --arg signature "$(base64 -w0 <"$crm_dir/$file.minisig")" \
  '{version: $version}
   + (if $notes == "" then {} else {notes: $notes} end)
   + {pub_date: $pub_date, platforms: {($platform): {url: $url, signature: $signature}}}' >"$tmp"
chmod 0644 "$tmp"
mv "$tmp" "$crm_dir/latest.json"
trap - EXIT
echo "publish-update: $version for $platform in $crm_dir/latest.json"
