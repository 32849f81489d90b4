#!/usr/bin/env bash
# Times the parts catalogue searches over a large index: PARTS parts (default 200,000) with FITMENTS
# confirmed and unconfirmed fitments (default 1,000,000) over VEHICLES modifications (default 20,000)
# and one cross number per ten parts, imported through `crm-api import-catalogue`. Number searches
# (whole number, written with spaces and hyphens, a prefix) and vehicle searches (make, make and
# model, first and a later page): the median and the slowest of RUNS calls each, as the server
# answers them (TLS on loopback, one connection at a time). Goal: 100 ms.
# Usage: bash bench/server/catalogue.sh   (RUNS=15 PORT=18446 PARTS=... FITMENTS=... VEHICLES=... to change)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${KCRM_BENCH_BUILD_DIR:-$ROOT/build/bench}
RUNS=${RUNS:-15}
PORT=${PORT:-18446}
PARTS=${PARTS:-200000}
FITMENTS=${FITMENTS:-1000000}
VEHICLES=${VEHICLES:-20000}

bash scripts/state.sh >/dev/null
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKCRM_BUILD_TESTS=OFF -DKCRM_BUILD_BENCH=OFF \
  -DKCRM_BUILD_DESKTOP=OFF >/dev/null
if ! build_log=$(cmake --build "$BUILD" -j "${JOBS:-2}" --target crm-api 2>&1); then
  tail -n 30 <<<"$build_log"
  exit 1
fi

WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
  if [[ -n "$SERVER_PID" ]]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

"$BUILD/server/crm-api" seed-demo --db "$WORK/bench.sqlite" --credentials-json "$WORK/credentials.json" >/dev/null
python3 - "$WORK/export.json" "$PARTS" "$FITMENTS" "$VEHICLES" <<'PY'
import json, random, sys
path, parts, fitments, vehicles = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rnd = random.Random(7)
makes = [("Lada", ["Granta", "Vesta", "Largus", "Niva"]), ("Kia", ["Rio", "Ceed", "Sportage"]), ("Hyundai", ["Solaris", "Creta", "Tucson"]),
         ("Toyota", ["Camry", "Corolla", "RAV4"]), ("Volkswagen", ["Polo", "Tiguan", "Golf"]), ("Haval", ["Jolion", "F7", "H6"])]
brands = ["BOSCH", "MANN-FILTER", "TRW", "KYB", "SACHS", "NGK", "FEBI", "LEMFORDER", "GATES", "LUZAR"]
types = ["Фильтр масляный", "Тормозные колодки", "Подвеска: амортизатор", "Электрика: свеча", "Охлаждение: радиатор", "Кузов: оптика", ""]
with open(path, "w") as out:
    out.write('{"source": "Нагрузочная выгрузка", "vehicles": [')
    for i in range(vehicles):
        make, models = makes[i % len(makes)]
        v = {"id": f"v{i}", "make": make, "model": models[(i // len(makes)) % len(models)], "generation": f"G{i % 7}",
             "trim": f"{1.2 + (i % 9) / 10:.1f} {'AT' if i % 2 else 'MT'} {80 + i % 120} л.с.", "yearFrom": 2000 + i % 24,
             "engineCode": f"E{i % 500:03d}"}
        out.write(("," if i else "") + json.dumps(v, ensure_ascii=False))
    out.write('], "parts": [')
    for i in range(parts):
        p = {"brand": brands[i % len(brands)], "number": f"{i // 1000:03d} {i % 1000:03d}-{i % 97:02d}", "title": "Деталь",
             "partType": types[i % len(types)], "verified": i % 3 != 0}
        out.write(("," if i else "") + json.dumps(p, ensure_ascii=False))
    out.write('], "fitments": [')
    seen = set()
    written = 0
    while written < fitments:
        v, p = rnd.randrange(vehicles), rnd.randrange(parts)
        if (v, p) in seen: continue
        seen.add((v, p))
        f = {"vehicle": f"v{v}", "brand": brands[p % len(brands)], "number": f"{p // 1000:03d}{p % 1000:03d}{p % 97:02d}", "confirmed": written % 4 != 0}
        out.write(("," if written else "") + json.dumps(f))
        written += 1
    out.write('], "crosses": [')
    for n, i in enumerate(range(0, parts, 10)):
        c = {"original": {"brand": "OEM", "number": f"OE-{i:07d}"}, "alternative": {"brand": brands[i % len(brands)], "number": f"{i // 1000:03d} {i % 1000:03d}-{i % 97:02d}"},
             "verified": i % 20 == 0}
        out.write(("," if n else "") + json.dumps(c))
    out.write("]}")
PY
/usr/bin/time -f "import: %e s, %M KiB peak" "$BUILD/server/crm-api" import-catalogue --db "$WORK/bench.sqlite" --file "$WORK/export.json"
rm -f "$WORK/export.json"

"$BUILD/server/crm-api" serve --listen 127.0.0.1 --port "$PORT" --cert .state/server.pem --key .state/server.key \
  --db "$WORK/bench.sqlite" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 1 100); do
  grep -q "crm-api listening" "$WORK/server.log" && break
  sleep 0.1
done
grep -q "crm-api listening" "$WORK/server.log" || { cat "$WORK/server.log"; exit 1; }

LOGIN=$(python3 -c 'import json,sys; o=json.load(open(sys.argv[1]))["owner"]; print(json.dumps({"phone":o["phone"],"password":o["password"]}))' "$WORK/credentials.json")
TOKEN=$(curl -s -D - -o /dev/null --cacert .state/dev-ca.pem -H 'Content-Type: application/json' -d "$LOGIN" \
  "https://localhost:$PORT/auth/password/login" | sed -n 's/^[Ss]et-[Cc]ookie: kalderovin_session=\([^;]*\);.*/\1/p')
[[ -n "$TOKEN" ]] || { echo "bench: sign-in failed"; exit 1; }

measure() {
  local name=$1 path=$2 times
  times=$(for _ in $(seq 1 "$RUNS"); do
    curl -s -o /dev/null -w '%{http_code} %{time_starttransfer}\n' --cacert .state/dev-ca.pem \
      -H "Authorization: Bearer $TOKEN" "https://localhost:$PORT$path"
  done)
  if grep -qv '^200 ' <<<"$times"; then echo "bench: $name answered $(grep -v '^200 ' <<<"$times" | head -1)"; exit 1; fi
  awk -v name="$name" '{ t[NR] = $2 * 1000 } END {
    n = asort(t); printf "%-44s median %7.1f ms   slowest %7.1f ms   (%d calls)\n", name, t[int((n + 1) / 2)], t[n], n }' <<<"$times"
}

C=/partner/native-crm/parts-catalog
echo "catalogue of $PARTS parts, $FITMENTS fitments, $VEHICLES modifications; $(nproc) cores"
measure "status" "$C/status"
measure "number, whole" "$C/parts?q=123456789"
measure "number, spaces and hyphens" "$C/parts?q=123+456-89"
measure "number, prefix of many" "$C/parts?q=123"
measure "number, cross of an OEM number" "$C/parts?q=OE-0001230"
measure "vehicles, make" "$C/vehicles?q=lada&page=1"
measure "vehicles, make and model, page 40" "$C/vehicles?q=kia+rio&page=40"
measure "vehicles, engine code" "$C/vehicles?q=e042"
measure "parts of a modification" "$C/vehicles/v4242/parts"
