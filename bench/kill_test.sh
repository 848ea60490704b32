#!/usr/bin/env bash
# Kills `run` and `census` with SIGKILL at random moments on a synthetic state of
# 853 municipalities and checks, after each kill (then `sql`, `adapt` and
# `delete`, checked at the end of this file):
#   - every year table of the year list (`years`) is whole: 853 × 81 rows;
#   - NascSexo.dbf holds exactly the births of the listed years (853 rows each);
#   - each census's tables agree with detalhes.ini (record count, file imported);
#   - no temporary file of the writer is left after the next command;
#   - a re-run (census again when the census was killed, group, run) succeeds and
#     its year tables add up exactly to the first, whole run.
#
# usage: bench/kill_test.sh [BUILD_DIR] [KILLS] [SEED]   (default: build 20 1)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
KILLS="${2:-20}"
RANDOM="${3:-1}"
[ -x "$BUILD/app/demovia-cli" ] || { echo "demovia-cli não encontrado em $BUILD/app (rode ./setup.sh)" >&2; exit 2; }

WORK="$(mktemp -d "${BENCH_TMP:-/tmp}/demovia-kill.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
APP="$WORK/app"
mkdir -p "$APP"
cp "$BUILD/app/demovia-cli" "$APP/"
[ ! -x "$BUILD/app/demovia-desenho" ] || cp "$BUILD/app/demovia-desenho" "$APP/" # the commands that draw
cp -r "$BUILD/app/DBPadrao" "$BUILD/app/DBVazio" "$APP/"
CLI=("$APP/demovia-cli" --decimal-separator ,)
P="$APP/Trabalho/KILL"
S="$WORK/s"

fail() { echo "FALHA: $*" >&2; exit 1; }
quiet() { "${CLI[@]}" "$@" > "$WORK/cmd.log" 2>&1 || { cat "$WORK/cmd.log" >&2; fail "$*"; }; }
ms() { date +%s%3N; }

"${CLI[@]}" sample "$S" --uf 31 --municipalities 853 > /dev/null
# A second census 1 of 800 municipalities: old and new census tell apart by their size.
grep -v '^31;' "$S/censo1.txt" > "$WORK/censo1b.txt" || true
# awk reads to the end: head would close the pipe early and grep die of SIGPIPE under pipefail
awk '/^31;/ && ++n <= 800' "$S/censo1.txt" >> "$WORK/censo1b.txt"

quiet new KILL --uf 31 --desc "Testes de interrupção" --sex-ratio 105
quiet census KILL 1 "$S/censo1.txt" --year 2000 --month 8
quiet census KILL 2 "$S/censo2.txt" --year 2010 --month 8
for t in pop_proj tx_fec rel_nas; do quiet import KILL "$t" "$S/$t.txt"; done
quiet group KILL

# Sums of every year table in one statement: "year;men;women;rows".
sums() {
    local q="" y
    for y in $("${CLI[@]}" years KILL); do
        [ -n "$q" ] && q="$q union all "
        q="${q}select '$y' as ano, sum(hom_int) as h, sum(mul_int) as m, count(*) as n from \"{project folder}$y.dbf\""
    done
    [ -n "$q" ] || return 0
    "${CLI[@]}" sql KILL "$q" | tail -n +2
}

t0=$(ms); quiet run KILL --steps 7 --yes; t1=$(ms)
RUN_MS=$((t1 - t0))
sums > "$WORK/reference.txt"
[ "$(wc -l < "$WORK/reference.txt")" -eq 30 ] || fail "a execução de referência não projetou 30 anos"
t0=$(ms); quiet census KILL 1 "$S/censo1.txt" --year 2000 --month 8; t1=$(ms)
CENSUS_MS=$((t1 - t0))
echo "referência: run de 7 passos em ${RUN_MS} ms, importação do censo em ${CENSUS_MS} ms, 30 anos"

# Census n agrees with detalhes.ini: record count = 81 × rows of the wide table,
# long table = 82 × those rows, and the file named is the one of that size.
check_census() {
    local n="$1" section rows long reg file
    section=$([ "$n" = 1 ] && echo "censo inicial" || echo "censo final")
    rows=$("${CLI[@]}" sql KILL "select count(*) from \"{project folder}CENSO$n.db\"" | sed -n 2p | tr -d ';')
    long=$("${CLI[@]}" sql KILL "select count(*) from \"{project folder}CENSO$n.dbf\"" | sed -n 2p | tr -d ';')
    reg=$(awk -v s="[$section]" '$0 == s { f = 1; next } /^\[/ { f = 0 } f && /^registros=/ { sub(/^registros=/, ""); print }' "$P/detalhes.ini" | tr -d '\r')
    file=$(awk -v s="[$section]" '$0 == s { f = 1; next } /^\[/ { f = 0 } f && /^arquivo=/ { sub(/^arquivo=/, ""); print }' "$P/detalhes.ini" | tr -d '\r')
    [ "$reg" = "$((81 * rows))" ] || fail "censo $n: detalhes.ini diz $reg registros, a tabela larga tem $rows municípios"
    [ "$long" = "$((82 * rows))" ] || fail "censo $n: tabela longa com $long linhas para $rows municípios"
    case "$rows:$file" in
        853:"$S/censo$n.txt" | 800:"$WORK/censo1b.txt") ;;
        *) fail "censo $n: $rows municípios, mas detalhes.ini nomeia $file" ;;
    esac
    echo "$rows"
}

printf '%-3s %-7s %6s  %-22s %-8s %-9s %s\n' "nº" comando "ms" "anos listados" censo1 restos "nova execução"
for i in $(seq 1 "$KILLS"); do
    if [ $((RANDOM % 3)) -eq 0 ]; then
        what=census; limit=$CENSUS_MS
        "${CLI[@]}" census KILL 1 "$WORK/censo1b.txt" --year 2001 --month 3 > /dev/null 2>&1 & pid=$!
    else
        what=run; limit=$RUN_MS
        "${CLI[@]}" run KILL --steps 7 --yes > /dev/null 2>&1 & pid=$!
    fi
    delay=$((RANDOM % (limit * 5 / 4 + 1))) # now and then after the end too
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true

    # Temporaries of the killed writer, as it left them.
    strays=$(ls -A "$P" | grep -c '^~' || true)

    # The year list and its tables (reading commands; the first one finishes
    # what the killed writer left undone).
    years=$("${CLI[@]}" years KILL | tr '\n' ' ')
    left=$(ls -A "$P" | grep '^~' | tr '\n' ' ' || true)
    [ -z "$left" ] || fail "restos depois do comando seguinte: $left"
    sums > "$WORK/now.txt"
    while IFS=';' read -r y h m n _; do
        [ "$n" = "$((853 * 81))" ] || fail "$y.dbf listado com $n linhas"
    done < "$WORK/now.txt"
    births=$("${CLI[@]}" sql KILL "select ano, count(*) from \"{project folder}NascSexo.dbf\" group by ano order by ano" | tail -n +2 | tr '\n' ' ')
    expect=""
    for y in $years; do expect="$expect$y;853; "; done
    [ "$births" = "$expect" ] || fail "NascSexo.dbf ($births) não corresponde aos anos listados ($years)"
    c1=$(check_census 1)
    check_census 2 > /dev/null

    # The re-run.
    if [ "$c1" != 853 ]; then quiet census KILL 1 "$S/censo1.txt" --year 2000 --month 8; fi
    if [ "$what" = census ]; then quiet group KILL; fi
    quiet run KILL --steps 7 --yes
    sums > "$WORK/after.txt"
    cmp -s "$WORK/after.txt" "$WORK/reference.txt" || fail "a nova execução não soma como a referência"

    nyears=$(echo "$years" | wc -w)
    span=$([ "$nyears" -gt 0 ] && echo "$(echo "$years" | cut -d' ' -f1)-$(echo "$years" | awk '{print $NF}') ($nyears)" || echo "nenhum")
    printf '%-3s %-7s %6s  %-22s %-8s %-9s %s\n' "$i" "$what" "$delay" "$span" "$c1" "$strays" "ok, somas exatas"
done
echo "ok: $KILLS interrupções de run e census verificadas"

# ---- sql, adapt and delete killed at random moments ------------------------------
# Each is timed whole once; then KILLS times started and killed after a random
# delay up to 1.25 × that time. After each kill the first command tidies (a
# reading one for sql and adapt, the listing for delete) and the project is as
# before the command or as after it, never between.

run_killed() { # run_killed LIMIT_MS ARGS...: starts the command, kills it, prints the delay
    local limit="$1"; shift
    "${CLI[@]}" "$@" > /dev/null 2>&1 < /dev/null & local pid=$!
    local delay=$((RANDOM % (limit * 5 / 4 + 1)))
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$delay"
}
no_strays() { # no_strays FOLDER: after the tidying command, nothing of a writer is left
    local left
    left=$(ls -A "$1" | grep '^~' | tr '\n' ' ' || true)
    [ -z "$left" ] || fail "restos depois do comando seguinte: $left"
}
one_value() { "${CLI[@]}" sql KILL "$1" | sed -n 2p | tr -d ';'; }

# sql: one update of a whole year table (853 × 81 rows change).
ROWS=$((853 * 81))
SQL_UPDATE="update \"{project folder}2015.dbf\" set hom_int = hom_int + 1"
SUM_2015="select sum(hom_int) from \"{project folder}2015.dbf\""
t0=$(ms); quiet sql KILL "$SQL_UPDATE"; t1=$(ms); SQL_MS=$((t1 - t0))
echo "sql: atualização de 2015.dbf em ${SQL_MS} ms"
for i in $(seq 1 "$KILLS"); do
    before=$(one_value "$SUM_2015")
    delay=$(run_killed "$SQL_MS" sql KILL "$SQL_UPDATE")
    strays=$(ls -A "$P" | grep -c '^~' || true)
    quiet years KILL
    no_strays "$P"
    after=$(one_value "$SUM_2015")
    rows=$(one_value "select count(*) from \"{project folder}2015.dbf\"")
    [ "$rows" = "$ROWS" ] || fail "sql morto: 2015.dbf com $rows linhas"
    case "$after" in
        "$before") state="antes" ;;
        "$((before + ROWS))") state="depois" ;;
        *) fail "sql morto: soma de hom_int $after, nem $before (antes) nem $((before + ROWS)) (depois)" ;;
    esac
    printf '%-3s %-7s %6s  %-8s restos %s\n' "$i" sql "$delay" "$state" "$strays"
done

# adapt: externo.dbf and 2015_ext.dbf change together. Two external files of
# different totals (the year's own totals + 1 and + 2 persons per
# municipality); the adapted table adds up to the totals of the externo.dbf beside it.
external() { # external EXTRA: UF;ANO;MUN;POP without heading
    "${CLI[@]}" sql KILL "select '31' as uf, ano, mun, sum(hom_int + mul_int) + $1 as pop from \"{project folder}2015.dbf\" group by ano, mun" |
        tail -n +2 > "$WORK/ext$1.txt"
}
external 1; external 2
t0=$(ms); quiet adapt KILL "$WORK/ext1.txt" 2015; t1=$(ms); ADAPT_MS=$((t1 - t0))
echo "adapt: 2015 adaptado em ${ADAPT_MS} ms"
POP_EXT="select sum(pop) from \"{project folder}externo.dbf\""
SUM_EXT="select sum(hom_int + mul_int) from \"{project folder}2015_ext.dbf\""
for i in $(seq 1 "$KILLS"); do
    # Alternate the file so that "after" always differs from "before".
    f=$([ $((i % 2)) -eq 1 ] && echo 2 || echo 1)
    before=$(one_value "$POP_EXT")
    delay=$(run_killed "$ADAPT_MS" adapt KILL "$WORK/ext$f.txt" 2015)
    strays=$(ls -A "$P" | grep -c '^~' || true)
    quiet years KILL
    no_strays "$P"
    pop=$(one_value "$POP_EXT"); adapted=$(one_value "$SUM_EXT")
    [ "$pop" = "$adapted" ] || fail "adapt morto: externo.dbf soma $pop, 2015_ext.dbf soma $adapted"
    state=$([ "$pop" = "$before" ] && echo antes || echo depois)
    printf '%-3s %-7s %6s  %-8s restos %s\n' "$i" adapt "$delay" "$state" "$strays"
    # Back to a known state for the next round when the kill came after the change.
    [ "$state" = antes ] || quiet adapt KILL "$WORK/ext$((3 - f)).txt" 2015
done

# delete: a copy of the project (its tables, about 160 files) deleted and killed.
# After the listing that follows, it is listed whole or gone, with nothing aside.
D="$APP/Trabalho/DEL"
make_copy() {
    rm -rf "$D"; quiet new DEL --uf 31 --desc "Cópia para excluir" --sex-ratio 105
    find "$P" -maxdepth 1 -type f ! -name detalhes.ini -exec cp {} "$D/" \;
}
make_copy
FILES=$(ls -A "$D" | wc -l)
t0=$(ms); quiet delete DEL --yes; t1=$(ms); DELETE_MS=$((t1 - t0))
echo "delete: $FILES arquivos excluídos em ${DELETE_MS} ms"
for i in $(seq 1 "$KILLS"); do
    make_copy
    delay=$(run_killed "$DELETE_MS" delete DEL --yes)
    aside=$(ls -A "$APP/Trabalho" | grep -c '^~' || true)
    listed=$("${CLI[@]}" list | cut -f1 | grep -cx DEL || true)
    no_strays "$APP/Trabalho"
    if [ "$listed" = 1 ]; then
        [ "$(ls -A "$D" | wc -l)" = "$FILES" ] || fail "delete morto: DEL listado sem todos os arquivos"
        state="antes"
    else
        [ ! -e "$D" ] || fail "delete morto: pasta DEL ficou sem ser projeto"
        state="depois"
    fi
    printf '%-3s %-7s %6s  %-8s afastadas %s\n' "$i" delete "$delay" "$state" "$aside"
done
rm -rf "$D"
echo "ok: $KILLS interrupções de sql, adapt e delete verificadas"
