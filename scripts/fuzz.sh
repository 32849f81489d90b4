#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each briefly.
# FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${KCRM_FUZZ_BUILD_DIR:-$ROOT/build/fuzz}
SECONDS_PER_TARGET=${FUZZ_SECONDS:-20}
TARGETS=(fuzz_request_rules fuzz_multipart fuzz_set_cookie fuzz_server_bodies)

command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (run scripts/deps.sh)"; exit 1; }
bash scripts/state.sh

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DKCRM_PROFILE=dev -DKCRM_BUILD_FUZZ=ON -DKCRM_BUILD_TESTS=OFF -DKCRM_BUILD_BENCH=OFF \
  -DKCRM_BUILD_DESKTOP=OFF -DKCRM_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}" --target "${TARGETS[@]}"

status=0
for target in "${TARGETS[@]}"; do
  corpus="$BUILD/corpus/$target"
  mkdir -p "$corpus"
  echo "fuzz: $target for ${SECONDS_PER_TARGET}s"
  binary=$(find "$BUILD/native/fuzz" "$BUILD/server" -maxdepth 1 -name "$target" -type f | head -n 1)
  if ! "$binary" "$corpus" "-max_total_time=$SECONDS_PER_TARGET" -max_len=4096 \
    -print_final_stats=0 -artifact_prefix="$BUILD/$target-" >"$BUILD/$target.log" 2>&1; then
    echo "fuzz: $target FAILED (see $BUILD/$target.log)"
    tail -40 "$BUILD/$target.log"
    status=1
  fi
done
exit $status
