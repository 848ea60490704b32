#!/usr/bin/env bash
# The demonstration on the real sample of Acre, in a copy of the application
# folder: the figures it prints and imports are checked against sums made
# here from the sample files, and a missing sample file leaves the last project alone.
# Run as: bash demo.sh DEMOVIA_CLI SOURCE_DIR
set -euo pipefail
SRC="$2"
. "$(dirname "$0")/lib/common.sh"

APP="$TMP/app"
copy_app "$1" "$APP"
mkdir "$APP/Amostra"
cp "$SRC"/samples/acre/*.zip "$SRC"/samples/acre/*.txt "$APP/Amostra/"
CLI="$APP/$(basename "$1")"

# With no region in the environment the figures it prints are in Brazil's format.
env -u LC_ALL -u LC_NUMERIC LANG=C "$CLI" demo >"$TMP/out" 2>"$TMP/err" || { cat "$TMP/out" "$TMP/err" >&2; fail "demo terminou com erro"; }
grep -Eq "^  tempo: [0-9]+,[0-9] s$" "$TMP/out" || fail "linha do tempo: $(grep tempo "$TMP/out")"

# The DATASUS rows of Acre, summed by hand from the published files (samples/README.md).
grep -A4 "POPAC00.zip" "$TMP/out" | grep -q "Total: 295.975 homens, 291.351 mulheres" || fail "totais de 2000"
grep -A4 "POPAC10.zip" "$TMP/out" | grep -q "Total: 384.014 homens, 381.007 mulheres" || fail "totais de 2010"
grep -q "Censo 2: 22 municípios, 1782 registros" "$TMP/out" || fail "censo 2 importado"
# ...and census 2 of the project holds them cell by cell (a cell of nobody
# counts as one person, as every census import does; age 81 is not declared).
"$CLI" --decimal-separator , export EXEMPLO CENSO2.dbf "$TMP/censo2.csv" 2>/dev/null
unzip -q "$SRC/samples/acre/POPAC10.zip" -d "$TMP/pub"
/usr/bin/python3 - "$TMP/pub/pop10.dbf" "$TMP/censo2.csv" <<'PY' || fail "CENSO2.dbf difere do arquivo publicado"
import sys
from dbfread import DBF
pub = {(r["COD_MUN"][2:6], int(r["IDADE"]), r["SEXO"]): int(r["POP"]) for r in DBF(sys.argv[1])}
got = {}
for line in open(sys.argv[2], encoding="cp1252").read().splitlines()[1:]:
    f = line.split(";")
    got[(f[1], int(f[2]), "1")], got[(f[1], int(f[2]), "2")] = int(f[3]), int(f[4])
wrong = [k for k, v in got.items() if v != max(pub.get(k, 0), 1)]
sys.exit(f"{len(wrong)} células diferentes, p. ex. {wrong[:3]}" if wrong or len(got) != 22 * 82 * 2 else 0)
PY

# With all seven steps the state adds up to the IBGE projection of each year.
grep -q "anos projetados: 2011 a 2060 (50 anos)" "$TMP/out" || fail "anos projetados"
grep -q "municípios projetados: 22" "$TMP/out" || fail "municípios projetados"
for y in 2011 2060; do
    # Persons with their thousands grouped, as the regional format writes them.
    want="$(awk -F';' -v y=$y 'function g(n,  s, r) { s = sprintf("%d", n); r = ""
                                                     while (length(s) > 3) { r = "." substr(s, length(s) - 2) r; s = substr(s, 1, length(s) - 3) }
                                                     return s r }
                               $2==y {h=0; m=0; for (i=3; i<=83; i++) h+=$i; for (i=84; i<=164; i++) m+=$i;
                                   printf "%d: %s homens, %s mulheres, %s no total", y, g(h), g(m), g(h+m)}' \
            "$SRC/samples/acre/pop_proj.txt")"
    grep -qF "  $want" "$TMP/out" || { cat "$TMP/out" >&2; fail "resumo de $y: esperado '$want'"; }
done

# A sample file missing: refused with its name before the project is touched.
cp "$APP/Trabalho/EXEMPLO/2060.dbf" "$TMP/2060.before"
rm "$APP/Amostra/POPAC10.zip"
rc=0
"$CLI" demo >"$TMP/out" 2>"$TMP/err" || rc=$?
[ "$rc" -eq 1 ] || fail "demo sem o censo 2 terminou com $rc"
grep -q "POPAC10.zip" "$TMP/err" || { cat "$TMP/err" >&2; fail "o arquivo que falta não foi nomeado"; }
cmp -s "$TMP/2060.before" "$APP/Trabalho/EXEMPLO/2060.dbf" || fail "o projeto anterior foi alterado"
echo "ok"
