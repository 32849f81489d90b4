# Shared steps of the server benchmarks, sourced after `cd` to the project root with ROOT and PORT set:
# a Release crm-api, a work folder removed on exit with the server, the server on loopback TLS, the
# demo owner's session, and the median and slowest of repeated calls.
# Before and after in one run: KCRM_BENCH_BEFORE_REF=<git ref> builds that commit's crm-api too
# (or KCRM_BENCH_BEFORE=<crm-api binary>); scripts that support it measure both, one after the other,
# and any KCRM_BENCH_VARIANTS between them.

BUILD=${KCRM_BENCH_BUILD_DIR:-$ROOT/build/bench}
CRM_API=$BUILD/server/crm-api

bench_build() {
  bash scripts/state.sh >/dev/null
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKCRM_BUILD_TESTS=OFF -DKCRM_BUILD_BENCH=OFF \
    -DKCRM_BUILD_DESKTOP=OFF >/dev/null
  local build_log
  if ! build_log=$(cmake --build "$BUILD" -j "${JOBS:-2}" --target crm-api 2>&1); then
    tail -n 30 <<<"$build_log"
    exit 1
  fi
}

# Sets BEFORE_API to the crm-api of KCRM_BENCH_BEFORE_REF (built from that commit's sources) or of
# KCRM_BENCH_BEFORE; empty when neither is given.
bench_build_before() {
  BEFORE_API=${KCRM_BENCH_BEFORE:-}
  [[ -n "${KCRM_BENCH_BEFORE_REF:-}" ]] || return 0
  local commit source_dir build_dir build_log
  commit=$(git -C "$ROOT" rev-parse --verify "$KCRM_BENCH_BEFORE_REF^{commit}")
  source_dir=$ROOT/build/bench-before/$commit
  build_dir=$source_dir-build
  if [[ ! -f "$source_dir/CMakeLists.txt" ]]; then
    mkdir -p "$source_dir"
    git -C "$ROOT" archive "$commit" | tar -x -C "$source_dir"
  fi
  # The same development CA and keys as this tree (the build embeds the CA).
  ln -sfn "$ROOT/.state" "$source_dir/.state"
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKCRM_BUILD_TESTS=OFF \
    -DKCRM_BUILD_BENCH=OFF -DKCRM_BUILD_DESKTOP=OFF >/dev/null
  if ! build_log=$(cmake --build "$build_dir" -j "${JOBS:-2}" --target crm-api 2>&1); then
    tail -n 30 <<<"$build_log"
    exit 1
  fi
  BEFORE_API=$build_dir/server/crm-api
}

# "label binary" lines: the before build when there is one, the builds named in KCRM_BENCH_VARIANTS
# ("label=<crm-api binary> ...", e.g. this tree with one change undone), then this tree's.
bench_variants() {
  if [[ -n "${BEFORE_API:-}" ]]; then echo "before $BEFORE_API"; fi
  local variant
  for variant in ${KCRM_BENCH_VARIANTS:-}; do echo "${variant%%=*} ${variant#*=}"; done
  echo "after $CRM_API"
}

# The demo station with that many more past work orders (and their journal) in $WORK/seeded.sqlite.
bench_seed_history() {
  "$CRM_API" seed-demo --db "$WORK/seeded.sqlite" --credentials-json "$WORK/credentials.json" \
    --history-orders "$1" >/dev/null
}

# For the before build (when there is one) and then this tree's: a fresh copy of $WORK/seeded.sqlite
# served, the owner signed in, a "-- crm-api, <label>" heading and the function named first; the rest
# are serve arguments.
bench_each_variant() {
  local measure=$1 label binary
  shift
  while read -r label binary; do
    cp "$WORK/seeded.sqlite" "$WORK/bench.sqlite"
    SERVE_API=$binary bench_serve "$@"
    bench_sign_in
    echo "-- crm-api, $label"
    "$measure"
    bench_stop
    rm -f "$WORK"/bench.sqlite*
  done < <(bench_variants)
}

WORK=$(mktemp -d)
SERVER_PID=
bench_cleanup() {
  bench_stop
  rm -rf "$WORK"
}
trap bench_cleanup EXIT

bench_stop() {
  if [[ -n "$SERVER_PID" ]]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  SERVER_PID=
}

# Serves BENCH_DB (default $WORK/bench.sqlite, seeded by the caller) on PORT with SERVE_API (default
# this tree's crm-api); more serve arguments may follow.
bench_serve() {
  : >"$WORK/server.log"
  "${SERVE_API:-$CRM_API}" serve --listen 127.0.0.1 --port "$PORT" --cert .state/server.pem --key .state/server.key \
    --db "${BENCH_DB:-$WORK/bench.sqlite}" "$@" >"$WORK/server.log" 2>&1 &
  SERVER_PID=$!
  bench_wait_listening "$WORK/server.log"
}

# Waits until the crm-api writing the log named listens; else shows the log and ends the run.
bench_wait_listening() {
  for _ in $(seq 1 100); do
    grep -q "crm-api listening" "$1" && return 0
    sleep 0.1
  done
  cat "$1"
  exit 1
}

# Signs a demo account in (the owner, or the one named: "admin") with the credentials from
# $WORK/credentials.json and sets TOKEN.
bench_sign_in() {
  local login
  login=$(python3 -c 'import json,sys; o=json.load(open(sys.argv[1]))[sys.argv[2]]; print(json.dumps({"phone":o["phone"],"password":o["password"]}))' "$WORK/credentials.json" "${1:-owner}")
  TOKEN=$(curl -s -D - -o /dev/null --cacert .state/dev-ca.pem -H 'Content-Type: application/json' -d "$login" \
    "https://localhost:$PORT/auth/password/login" | sed -n 's/^[Ss]et-[Cc]ookie: kalderovin_session=\([^;]*\);.*/\1/p')
  [[ -n "$TOKEN" ]] || { echo "bench: sign-in failed"; exit 1; }
}

# RUNS signed-in GETs of the path, one at a time: "<status> <seconds to first byte>" a line.
bench_times() {
  for _ in $(seq 1 "$RUNS"); do
    curl -s -o /dev/null -w '%{http_code} %{time_starttransfer}\n' --cacert .state/dev-ca.pem \
      -H "Authorization: Bearer $TOKEN" "https://localhost:$PORT$1"
  done
}

# Prints the median and slowest of RUNS calls of the path under the name (extra text after the count).
bench_measure() {
  local name=$1 path=$2 extra=${3:-} times
  times=$(bench_times "$path")
  if grep -qv '^200 ' <<<"$times"; then echo "bench: $name answered $(grep -v '^200 ' <<<"$times" | head -1)"; exit 1; fi
  # Sorted first: the machine's awk may be mawk, which has no asort.
  awk '{ print $2 * 1000 }' <<<"$times" | sort -n | awk -v name="$name" -v extra="$extra" '{ t[NR] = $1 } END {
    printf "%-44s median %7.1f ms   slowest %7.1f ms   (%d calls%s)\n", name, t[int((NR + 1) / 2)], t[NR], NR, extra }'
}
