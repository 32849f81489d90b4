#!/usr/bin/env bash
# Times the parts catalogue searches over a large index: PARTS parts (default 200,000) with FITMENTS
# confirmed and unconfirmed fitments (default 1,000,000) over VEHICLES modifications (default 20,000)
# and one cross number per ten parts, imported through `crm-api import-catalogue`. Number searches
# (whole number, written with spaces and hyphens, a prefix) and vehicle searches (make, make and
# model, first and a later page): the median and the slowest of RUNS calls each, as the server
# answers them (TLS on loopback, one connection at a time). Goal: 100 ms.
# Before and after in one run: KCRM_BENCH_BEFORE_REF=<commit> (or KCRM_BENCH_BEFORE=<crm-api>) imports
# with the before build, serves a copy with each build (the after build migrates its copy) and
# measures both.
# Usage: bash bench/server/catalogue.sh   (RUNS=15 PORT=18446 PARTS=... FITMENTS=... VEHICLES=... to change)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
RUNS=${RUNS:-15}
PORT=${PORT:-18446}
PARTS=${PARTS:-200000}
FITMENTS=${FITMENTS:-1000000}
VEHICLES=${VEHICLES:-20000}

source bench/server/lib.sh
bench_build
bench_build_before
IMPORT_API=${BEFORE_API:-$CRM_API}

"$IMPORT_API" seed-demo --db "$WORK/seeded.sqlite" --credentials-json "$WORK/credentials.json" >/dev/null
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
/usr/bin/time -f "import: %e s, %M KiB peak" "$IMPORT_API" import-catalogue --db "$WORK/seeded.sqlite" --file "$WORK/export.json"
rm -f "$WORK/export.json"

C=/partner/native-crm/parts-catalog
echo "catalogue of $PARTS parts, $FITMENTS fitments, $VEHICLES modifications; $(nproc) cores"
measure_catalogue() {
  bench_measure "status" "$C/status"
  bench_measure "number, whole" "$C/parts?q=123456789"
  bench_measure "number, spaces and hyphens" "$C/parts?q=123+456-89"
  bench_measure "number, prefix of many" "$C/parts?q=123"
  bench_measure "number, cross of an OEM number" "$C/parts?q=OE-0001230"
  bench_measure "vehicles, make" "$C/vehicles?q=lada&page=1"
  bench_measure "vehicles, make and model, page 40" "$C/vehicles?q=kia+rio&page=40"
  bench_measure "vehicles, engine code" "$C/vehicles?q=e042"
  bench_measure "parts of a modification" "$C/vehicles/v4242/parts"
}

bench_each_variant measure_catalogue
