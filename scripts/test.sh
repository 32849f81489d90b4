#!/usr/bin/env bash
# Runs every test: native and server (GoogleTest, sanitizers on), web UI (Vitest),
# fuzz smoke runs and the end-to-end journeys through the real desktop client.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
# Let ccache share objects between clones of the repository.
export CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=true
BUILD=${KCRM_TEST_BUILD_DIR:-$ROOT/build/test}
JOBS=${JOBS:-2}

bash scripts/deps.sh || exit 1
bash scripts/state.sh || exit 1

failed=()
stage() {
  local name=$1; shift
  echo "==> $name"
  local started=$SECONDS
  if "$@"; then
    echo "==> $name: ok ($((SECONDS - started)) s)"
  else
    echo "==> $name: FAILED ($((SECONDS - started)) s)"
    failed+=("$name")
  fi
}

configure_and_build() {
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKCRM_PROFILE=dev -DKCRM_SANITIZE=ON \
    -DKCRM_BUILD_TESTS=ON -DKCRM_BUILD_BENCH=ON >/dev/null &&
    cmake --build "$BUILD" -j "$JOBS"
}

# GCC 12's __tls_get_addr interceptor can mistake a dynamic TLS block for an old glibc header,
# and the leak checker's tracer then dies at exit; the checker does not need the interceptor.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/scripts/lsan.supp}

stage "build" configure_and_build || true
if [[ " ${failed[*]} " == *" build "* ]]; then
  echo "build failed; nothing else can run"
  exit 1
fi

stage "native and server tests" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 300 -LE postgresql
stage "server tests on PostgreSQL" ctest --test-dir "$BUILD" --output-on-failure --timeout 900 -L postgresql

if [[ -f ui/package.json ]]; then
  stage "web UI tests" bash -c 'cd ui && npx vitest run'
fi

if [[ -x scripts/fuzz.sh ]]; then
  stage "fuzz smoke runs" bash scripts/fuzz.sh
fi

# The Debian packages made from the test build: lintian, desktop entry, AppStream metainfo, and the
# unpacked client started under Xvfb until the sign-in screen shows.
stage "packages" bash packaging/tests/package_test.sh "$BUILD"

if [[ -x e2e/run.sh ]]; then
  stage "end-to-end journeys" env KCRM_BUILD_DIR="$BUILD" bash e2e/run.sh
fi

if ((${#failed[@]})); then
  echo "FAILED stages: ${failed[*]}"
  exit 1
fi
echo "all test stages passed"
