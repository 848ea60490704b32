#!/usr/bin/env bash
# Maps and the GIS layer on the committed sample (the 22 municipalities of
# Acre): every municipality drawn on the shipped boundaries, a mesh of the
# user's with one shape missing and one extra, the errors of usage, and the
# GeoJSON layer read back.
# Run as: bash maps.sh DEMOVIA_CLI SOURCE_DIR
set -euo pipefail
SRC="$2"
. "$(dirname "$0")/lib/common.sh"

APP="$TMP/app"
copy_app "$1" "$APP" Malhas
CLI=("$APP/$(basename "$1")" --decimal-separator ,)
SAMPLE="$SRC/samples"

expect_rc() {
    local want="$1"; shift
    local rc=0
    "${CLI[@]}" "$@" >"$TMP/out" 2>"$TMP/err" || rc=$?
    if [ "$rc" -ne "$want" ]; then
        echo "expected exit $want, got $rc: $*" >&2
        cat "$TMP/out" "$TMP/err" >&2
        exit 1
    fi
}

expect_rc 0 new T1 --uf AC --desc "Mapas"
expect_rc 0 census T1 1 "$SAMPLE/censo1.txt" --year 2000 --month 8
expect_rc 0 census T1 2 "$SAMPLE/censo2.txt" --year 2010 --month 8
for t in pop_proj tx_fec rel_nas; do expect_rc 0 import T1 $t "$SAMPLE/$t.txt"; done
expect_rc 0 group T1
expect_rc 0 run T1 --yes

for out in env.png env.svg env.pdf; do
    expect_rc 0 map T1 ind_envelhec "$TMP/$out" --year 2015
    grep -q "22 municípios no mapa, 0 sem valor" "$TMP/err" || fail "$out: $(cat "$TMP/err")"
done
head -c 8 "$TMP/env.png" | od -An -c | grep -q "P   N   G" || fail "env.png não é PNG"
grep -q "<svg" "$TMP/env.svg" || fail "env.svg não é SVG"
head -c 5 "$TMP/env.pdf" | grep -q "%PDF-" || fail "env.pdf não é PDF"
expect_rc 0 map T1 crescimento "$TMP/c.png" --from 2010 --year 2020 --classes "-1;0;1,5"
grep -q "22 municípios no mapa" "$TMP/err" || fail "crescimento: $(cat "$TMP/err")"

# Usage errors (2) and refusals (1).
expect_rc 2 map T1 ind_envelhec "$TMP/x.gif"
expect_rc 2 map T1 ind_envelhec "$TMP/x.png" --classes 30,20
expect_rc 1 map T1 crescimento "$TMP/x.png" --year 2020
grep -q "ano inicial" "$TMP/err" || fail "crescimento sem --from: $(cat "$TMP/err")"
expect_rc 2 map T1 nada "$TMP/x.png"
grep -q "variável desconhecida: nada" "$TMP/err" || fail "indicador: $(cat "$TMP/err")"
[ ! -e "$TMP/x.png" ] || fail "um mapa recusado deixou arquivo"

# The GIS layer: one feature per municipality, 7-digit codes, the year's indicators.
expect_rc 0 export-geo T1 "$TMP/t1.geojson" --year 2015
/usr/bin/python3 - "$TMP/t1.geojson" <<'PY' || fail "camada GeoJSON"
import json, sys
d = json.load(open(sys.argv[1]))
f = d["features"]
assert d["type"] == "FeatureCollection" and len(f) == 22, len(f)
codes = sorted(x["properties"]["cd_mun"] for x in f)
assert codes[0] == "1200013" and all(len(c) == 7 and c.startswith("12") for c in codes), codes
p = f[0]["properties"]
assert p["ano"] == 2015 and p["total"] > 0 and "ind_envelhec" in p, p
assert all(x["geometry"]["type"] == "MultiPolygon" for x in f)
PY

# A mesh of the user's, as GeoJSON: Acrelândia's shape left out, one shape of
# a municipality that is not in the projection added.
/usr/bin/python3 - "$TMP/t1.geojson" "$TMP/malha.geojson" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
d["features"] = [x for x in d["features"] if x["properties"]["cd_mun"] != "1200013"]
extra = json.loads(json.dumps(d["features"][0]))
extra["properties"] = {"CD_MUN": "1299990", "NM_MUN": "Sobra"}
d["features"].append(extra)
json.dump(d, open(sys.argv[2], "w"))
PY
expect_rc 0 map T1 ind_envelhec "$TMP/u.png" --year 2015 --boundaries "$TMP/malha.geojson"
grep -q "21 municípios no mapa" "$TMP/err" || fail "malha do usuário: $(cat "$TMP/err")"
grep -q "1 município(s) sem forma na malha: 0001" "$TMP/err" || fail "sem forma: $(cat "$TMP/err")"
grep -q "1 forma(s) da malha sem dados: Sobra (1299990)" "$TMP/err" || fail "sem dados: $(cat "$TMP/err")"
echo "ok"
