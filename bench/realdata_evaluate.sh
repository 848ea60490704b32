#!/usr/bin/env bash
# The evaluation on the published data of the 13 states with a 2022 population:
# for each state a project takes census 1 and 2 from the DATASUS municipal
# series of 1 July 2000 and 2010, the state's own 2010-2024 population as the
# larger area, the IBGE fertility rates and the derived survival at birth,
# and `evaluate` compares every method with the DATASUS population of 2022.
#
# Until the program reads the published files itself, they are turned into
# the program's text layouts here: the dBase tables through `demovia-cli sql`
# (shapelib), the IBGE workbook through python3-xlrd.
#
# usage: bench/realdata_evaluate.sh [BUILD_DIR] [OUTDIR]
#   OUTDIR (default: a temporary folder, removed) keeps each state's
#   evaluation as evaluate prints it (aval_UF.txt) and the summary of all.
# With CHECKS=1 each state is projected through the seven steps instead and
# its plausibility checks kept (verif_UF.txt, only the flagged) and counted.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
DATA="${REALDATA:-/work/shared/realdata}"
[ -x "$BUILD/app/demovia-cli" ] || { echo "demovia-cli não encontrado em $BUILD/app (rode ./setup.sh)" >&2; exit 2; }
/usr/bin/python3 -c 'import xlrd' 2>/dev/null || { echo "python3-xlrd é necessário (apt-get install python3-xlrd)" >&2; exit 2; }

WORK="$(mktemp -d "${BENCH_TMP:-/tmp}/demovia-real.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
OUT="${2:-$WORK/out}"
mkdir -p "$OUT"
APP="$WORK/app"
mkdir -p "$APP"
cp "$BUILD/app/demovia-cli" "$APP/"
[ ! -x "$BUILD/app/demovia-desenho" ] || cp "$BUILD/app/demovia-desenho" "$APP/" # the commands that draw
cp -r "$BUILD/app/DBPadrao" "$BUILD/app/DBVazio" "$APP/"
CLI=("$APP/demovia-cli" --decimal-separator ,)
quiet() { "${CLI[@]}" "$@" > "$WORK/cmd.log" 2>&1 || { cat "$WORK/cmd.log" >&2; exit 1; }; }

# census DBF OUT: the municipal series in the census layout (age 81, not
# declared, empty; the file has none).
census() {
    local cols="substr(COD_MUN, 1, 2) as uf, COD_MUN as mun" a s
    for s in 1 2; do
        for a in $(seq 0 80); do
            cols="$cols, sum(case when trim(SEXO) = '$s' and cast(IDADE as integer) = $a then POP else 0 end) as p${s}_$a"
        done
        cols="$cols, 0 as p${s}_81"
    done
    "${CLI[@]}" sql "select $cols from \"$1\" group by COD_MUN order by COD_MUN" > "$WORK/pivot.txt"
    tail -n +2 "$WORK/pivot.txt" > "$2"
}
for z in POPSBR00 POPSBR10 POPSBR22-13UF; do unzip -q -o "$DATA/$z.zip" -d "$WORK/$z"; done
census "$(ls "$WORK"/POPSBR00/*.[dD][bB][fF])" "$WORK/censo2000.txt"
census "$(ls "$WORK"/POPSBR10/*.[dD][bB][fF])" "$WORK/censo2010.txt"
census "$(ls "$WORK"/POPSBR22-13UF/*.[dD][bB][fF])" "$WORK/pop2022.txt"

# The age-specific fertility of every state and year from 2010, in the
# layout of tx_fec (UF;trf_0..trf_6, 15-19 .. 45-49).
/usr/bin/python3 - "$DATA/projecoes_2018_indicadores.xls" > "$WORK/tx_fec.txt" <<'EOF'
import sys, xlrd
codes = {'RO': 11, 'AC': 12, 'AM': 13, 'RR': 14, 'PA': 15, 'AP': 16, 'TO': 17, 'MA': 21, 'PI': 22, 'CE': 23,
         'RN': 24, 'PB': 25, 'PE': 26, 'AL': 27, 'SE': 28, 'BA': 29, 'MG': 31, 'ES': 32, 'RJ': 33, 'SP': 35,
         'PR': 41, 'SC': 42, 'RS': 43, 'MS': 50, 'MT': 51, 'GO': 52, 'DF': 53}
book = xlrd.open_workbook(sys.argv[1])
for name in book.sheet_names():
    if name not in codes:
        continue
    sheet = book.sheet_by_name(name)
    head = next(r for r in range(sheet.nrows) if '15-19' in [str(v).strip() for v in sheet.row_values(r)])
    first = [str(v).strip() for v in sheet.row_values(head)].index('15-19')
    for r in range(head + 1, sheet.nrows):
        year = sheet.cell_value(r, 0)
        if not isinstance(year, float) or year < 2010:
            continue
        rates = sheet.row_values(r)[first:first + 7]
        print('%d;%s' % (codes[name], ';'.join(('%.6f' % v).replace('.', ',') for v in rates)))
EOF

printf 'uf;metodo;municipios;mape;malpe;mdape;wape;recomendado;\n' > "$OUT/resumo.txt"
for UF in 12 14 16 21 23 25 27 29 32 35 42 50 52; do
    P="R$UF"
    quiet new "$P" --uf "$UF" --desc "Dados publicados"
    quiet census "$P" 1 "$WORK/censo2000.txt" --year 2000 --month 7
    quiet census "$P" 2 "$WORK/censo2010.txt" --year 2010 --month 7
    quiet import "$P" pop_proj "$DATA/populacao_uf_2010_2024.txt"
    quiet import "$P" tx_fec "$WORK/tx_fec.txt"
    quiet import "$P" rel_nas "$DATA/sobrevivencia_nascer_2010_2060.txt"
    quiet group "$P"
    if [ "${CHECKS:-0}" = 1 ]; then
        "${CLI[@]}" run "$P" --steps 7 --yes > "$WORK/run.log" 2>&1 || { cat "$WORK/run.log" >&2; exit 1; }
        "${CLI[@]}" checks "$P" "$OUT/verif_$UF.txt" --flagged 2> "$WORK/checks.err" > /dev/null ||
            { cat "$WORK/checks.err" >&2; exit 1; }
        echo "UF $UF: $(tail -n 1 "$WORK/checks.err")"
        continue
    fi
    start=$(date +%s.%N)
    "${CLI[@]}" evaluate "$P" "$WORK/pop2022.txt" --year 2022 > "$OUT/aval_$UF.txt" 2> "$WORK/eval.err" ||
        { cat "$WORK/eval.err" >&2; exit 1; }
    end=$(date +%s.%N)
    sed -n '2,/^$/p' "$OUT/aval_$UF.txt" | sed '/^$/d; s/^/'"$UF"';/' >> "$OUT/resumo.txt"
    awk -v a="$start" -v b="$end" -v uf="$UF" 'BEGIN { printf "UF %s: evaluate %.2f s\n", uf, b - a }'
    grep -v '^$' "$WORK/eval.err" | sed 's/^/  /' || true
done
echo
cat "$OUT/resumo.txt"
