#!/usr/bin/env bash
# Maps from the published data: a project of Minas Gerais (853
# municipalities) and of Acre, each with census 1 and 2 from the DATASUS
# municipal series of 2000 and 2010, the IBGE projection of the state, its
# fertility rates and the derived survival at birth, projected from 2010;
# then the ageing index of 2024, the annual growth 2010-2024 and the
# projection's error in 2022 (Acre against the DATASUS population of 2022 by
# sex and age, Minas Gerais against the municipal totals of SIDRA's table
# 9514, the only 2022 population of Minas Gerais among the files).
#
# usage: bench/maps_realdata.sh [BUILD_DIR] OUTDIR
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
OUT="${2:?pasta de saída}"
DATA="${REALDATA:-/work/shared/realdata}"
[ -x "$BUILD/app/demovia-cli" ] || { echo "demovia-cli não encontrado em $BUILD/app" >&2; exit 2; }
mkdir -p "$OUT"
WORK="$(mktemp -d "${BENCH_TMP:-/tmp}/demovia-maps.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
cp "$BUILD/app/demovia-cli" "$WORK/"
[ ! -x "$BUILD/app/demovia-desenho" ] || cp "$BUILD/app/demovia-desenho" "$WORK/" # the commands that draw
cp -r "$BUILD/app/DBPadrao" "$BUILD/app/DBVazio" "$BUILD/app/Malhas" "$WORK/"
CLI=("$WORK/demovia-cli" --decimal-separator ,)
quiet() { "${CLI[@]}" "$@" > "$WORK/cmd.log" 2>&1 || { cat "$WORK/cmd.log" >&2; exit 1; }; }

for UF in 31 12; do
    P="M$UF"
    quiet new "$P" --uf "$UF" --desc "Dados publicados"
    quiet census "$P" 1 "$DATA/POPSBR00.zip" --year 2000 --month 7
    quiet census "$P" 2 "$DATA/POPSBR10.zip" --year 2010 --month 7
    quiet import "$P" pop_proj "$DATA/projecoes_2018_populacao_idade_simples_2010_2060_20201209.xls"
    quiet import "$P" tx_fec "$DATA/projecoes_2018_indicadores.xls"
    quiet import "$P" rel_nas "$DATA/sobrevivencia_nascer_2010_2060.txt"
    quiet group "$P"
    quiet run "$P" --yes
    "${CLI[@]}" map "$P" ind_envelhec "$OUT/uf${UF}_envelhecimento_2024.png" --year 2024
    "${CLI[@]}" map "$P" crescimento "$OUT/uf${UF}_crescimento_2010_2024.png" --from 2010 --year 2024
done
"${CLI[@]}" map M12 erro "$OUT/uf12_erro_2022.png" --file "$DATA/POPSBR22-13UF.zip" --year 2022
"${CLI[@]}" map M31 erro "$OUT/uf31_erro_2022.png" --file "$DATA/tabela9514.csv" --year 2022
