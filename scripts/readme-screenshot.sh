#!/usr/bin/env bash
# Takes the README's picture again: the real client on the demo station, showing the work orders
# register at 1280×800, into docs/screenshot.png. Run it after a change that shows on that screen.
#
# KCRM_BUILD_DIR  build folder with native/kalderovin-crm and server/crm-api (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
ROUTE=/orders
SIZE=1280x800
out=$(mktemp -d "${TMPDIR:-/tmp}/kcrm-readme-screenshot.XXXXXX")
trap 'rm -rf "$out"' EXIT

KCRM_SCREENS_OUT=$out KCRM_SCREENS_ROUTES=$ROUTE KCRM_SCREENS_SIZES=$SIZE bash e2e/screens.sh
picture=$out/${ROUTE#/}-$SIZE.png
[[ -s $picture ]] || { echo "readme-screenshot: the client gave no picture of $ROUTE"; exit 1; }
mkdir -p docs
# No metadata (times, tool names): a new picture differs from the old one only where the screen does.
convert "$picture" -strip docs/screenshot.png
echo "readme-screenshot: docs/screenshot.png"
