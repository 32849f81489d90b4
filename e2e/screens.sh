#!/usr/bin/env bash
# Screenshots of every route of the real client on the demo station, at 1280×800 and 1920×1080, into
# e2e/artifacts/screens/<route>-<width>x<height>.png, to look at a screen before calling it done. A tool,
# not a test: the test command never runs it.
#
# KCRM_BUILD_DIR        build folder with native/kalderovin-crm and server/crm-api (build/test)
# KCRM_SCREENS_ROUTES   routes to take, separated by blanks (default: every route of ui/shell/routePaths.ts)
# KCRM_SCREENS_SIZES    sizes to take (default: "1280x800 1920x1080")
set -euo pipefail
cd "$(dirname "$0")/.."
export KCRM_SCREENS_OUT=${KCRM_SCREENS_OUT:-$PWD/e2e/artifacts/screens}
mkdir -p "$KCRM_SCREENS_OUT"
KCRM_E2E_SCREEN=1920x1080x24 KCRM_E2E_TEST_TIMEOUT=3600000 KCRM_E2E_JOURNEYS="$PWD/e2e/screens/screens.mjs" bash e2e/run.sh
echo "screens: $(find "$KCRM_SCREENS_OUT" -name '*.png' | wc -l) pictures in $KCRM_SCREENS_OUT"
