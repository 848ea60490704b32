#!/usr/bin/env bash
# Benchmark of the evaluation against a later population: a synthetic Minas
# Gerais (UF 31, 853 municipalities, censuses of 2000 and 2010) is imported,
# grouped and run; a population of 2022 in the census layout is made from the
# run's 2022 table with every cell moved by up to ±15 %, and
# `evaluate BENCH obs.txt --year 2022` (every method: two runs to 2022 on a
# scratch copy, the share methods, Hamilton-Perry, all the tables) is timed.
#
# usage: bench/evaluate_bench.sh [BUILD_DIR] [REPEATS]   (defaults: build, 3)
#   BENCH_TMP=/path  where the work folder goes (default: /tmp)
# Target: under 2 s of wall time for the evaluate command.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
REPEATS="${2:-3}"
[ -x "$BUILD/app/demovia-cli" ] || { echo "demovia-cli não encontrado em $BUILD/app (rode ./setup.sh)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time é necessário (pacote time)" >&2; exit 2; }

WORK="$(mktemp -d "${BENCH_TMP:-/tmp}/demovia-bench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
APP="$WORK/app"
mkdir -p "$APP"
cp "$BUILD/app/demovia-cli" "$APP/"
[ ! -x "$BUILD/app/demovia-desenho" ] || cp "$BUILD/app/demovia-desenho" "$APP/" # the commands that draw
cp -r "$BUILD/app/DBPadrao" "$BUILD/app/DBVazio" "$APP/"
CLI=("$APP/demovia-cli" --decimal-separator ,)

step() { echo "== $*"; }
quiet() { "${CLI[@]}" "$@" > "$WORK/cmd.log" 2>&1 || { cat "$WORK/cmd.log" >&2; exit 1; }; }

step "amostra: UF 31, 853 municípios"
quiet sample "$WORK/sample" --uf 31 --years 31
quiet new BENCH --uf 31 --desc "Benchmark"
quiet census BENCH 1 "$WORK/sample/censo1.txt" --year 2000 --month 8
quiet census BENCH 2 "$WORK/sample/censo2.txt" --year 2010 --month 8
for t in pop_proj tx_fec rel_nas; do quiet import BENCH "$t" "$WORK/sample/$t.txt"; done
quiet group BENCH
quiet run BENCH --steps 7 --yes

step "população de 2022 no leiaute do censo"
cols="mun"
for a in $(seq 0 80); do cols="$cols, sum(case when idade = $a then hom_int else 0 end) as h$a"; done
cols="$cols, 0 as h81"
for a in $(seq 0 80); do cols="$cols, sum(case when idade = $a then mul_int else 0 end) as m$a"; done
cols="$cols, 0 as m81"
"${CLI[@]}" sql BENCH "select $cols from \"{project folder}2022.dbf\" group by mun order by mun" > "$WORK/y2022.txt"
tail -n +2 "$WORK/y2022.txt" | awk -F';' 'BEGIN { srand(2022); OFS = ";" }
    { line = "31;" $1; for (i = 2; i <= 165; i++) line = line ";" int($i * (0.85 + 0.3 * rand()) + 0.5); print line }' \
    > "$WORK/obs.txt"
echo "$(wc -l < "$WORK/obs.txt") municípios"

for r in $(seq 1 "$REPEATS"); do
    /usr/bin/time -v -o "$WORK/time.txt" "${CLI[@]}" evaluate BENCH "$WORK/obs.txt" --year 2022 > "$WORK/eval.txt" 2>"$WORK/eval.err" ||
        { cat "$WORK/eval.err" >&2; exit 1; }
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; w = s }
                /User time/ { u = $2 } /System time/ { y = $2 } /Maximum resident set size/ { kb = $2 }
                END { printf "evaluate %d: %.2f s (processador %.2f s), pico de memória %.1f MB   (meta < 2 s)\n",
                      r, w, u + y, kb / 1024 }' r="$r" "$WORK/time.txt"
done
echo
sed -n '1,/^$/p' "$WORK/eval.txt"
