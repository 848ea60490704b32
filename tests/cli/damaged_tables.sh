#!/usr/bin/env bash
# Tables the run wrote, damaged afterwards by a few bytes: every command that
# reads them says "Arquivo danificado" naming file, record and field, exits 1
# and changes nothing in the project.
# Run as: bash damaged_tables.sh DEMOVIA_CLI SOURCE_DIR
set -euo pipefail
SRC="$2"
. "$(dirname "$0")/lib/common.sh"

APP="$TMP/app"
copy_app "$1" "$APP"
CLI=("$APP/$(basename "$1")" --decimal-separator ,)
SAMPLE="$SRC/samples"
P="$APP/Trabalho/R"

q() { "${CLI[@]}" "$@" >/dev/null 2>"$TMP/err" || { cat "$TMP/err" >&2; fail "$*"; }; }
q new R --uf 12 --desc "Danos"
q census R 1 "$SAMPLE/censo1.txt" --year 2000 --month 8
q census R 2 "$SAMPLE/censo2.txt" --year 2010 --month 8
for t in pop_proj tx_fec rel_nas; do q import R "$t" "$SAMPLE/$t.txt"; done
q group R
q run R --steps 7 --yes

u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
# Offset in the file of record REC's (1-based) field FIELD of table FILE, and
# the field's width: "OFFSET WIDTH".
cell_of() {
    local file="$1" field="$2" rec="$3"
    local header record at=1 i=32 name width
    header=$(u16 "$file" 8)
    record=$(u16 "$file" 10)
    while [ "$(od -An -tx1 -j "$i" -N1 "$file" | tr -d ' ')" != "0d" ]; do
        name=$(dd if="$file" bs=1 skip="$i" count=11 status=none | tr -d '\0')
        width=$(od -An -tu1 -j $((i + 16)) -N1 "$file" | tr -d ' ')
        if [ "${name,,}" = "${field,,}" ]; then
            echo "$((header + (rec - 1) * record + at)) $width"
            return
        fi
        at=$((at + width))
        i=$((i + 32))
    done
    fail "campo $field não está em $file"
}
# Writes TEXT over the whole cell, blanks after it.
damage() {
    local cell
    cell=($(cell_of "$1" "$2" "$3"))
    printf "%-${cell[1]}s" "$4" | dd of="$1" bs=1 seek="${cell[0]}" conv=notrunc status=none
}
snapshot() { (cd "$P" && find . -type f -printf '%p %s\n' | sort && cat $(find . -type f | sort) | md5sum); }

# Reads the table through the command; wants exit 1, the file named first,
# and the record and field in the message.
refused() {
    local file="$1" why="$2"; shift 2
    local rc=0
    "${CLI[@]}" "$@" >"$TMP/out" 2>"$TMP/err" || rc=$?
    [ "$rc" -eq 1 ] || { cat "$TMP/out" "$TMP/err" >&2; fail "saída $rc, esperada 1: $*"; }
    grep -q "Arquivo danificado: .*$file" "$TMP/err" || { cat "$TMP/err" >&2; fail "arquivo não nomeado: $*"; }
    grep -q "$why" "$TMP/err" || { cat "$TMP/err" >&2; fail "causa não dita ($why): $*"; }
}

keep() { cp -p "$P/$1" "$TMP/$1.good"; }
restore() { cp -p "$TMP/$1.good" "$P/$1"; }

# ---- a year table: a blank count of women, then a cell of stars --------------
keep 2011.dbf
q show R 2011 idades --bruto
damage "$P/2011.dbf" mul_int 5 ""
before=$(snapshot)
why="O registro 5 tem o campo numérico mul_int em branco"
refused 2011.dbf "$why" show R 2011 idades
refused 2011.dbf "$why" sql R 'select sum(mul_int) from "{project folder}2011.dbf";'
refused 2011.dbf "$why" export R 2011.dbf "$TMP/2011.csv"
refused 2011.dbf "$why" indicators R
refused 2011.dbf "$why" chart R piramide "$TMP/p.png" --year 2011
[ ! -e "$TMP/2011.csv" ] && [ ! -e "$TMP/p.png" ] || fail "arquivo de saída gravado de uma tabela danificada"
[ "$(snapshot)" = "$before" ] || fail "o projeto mudou"

restore 2011.dbf
damage "$P/2011.dbf" hom_int 1 "****"
refused 2011.dbf "O registro 1 tem '\*\*\*\*' no campo numérico hom_int" sql R 'select count(*) from "{project folder}2011.dbf";'

# ---- a year table whose header counts one record fewer than it holds -----------
restore 2011.dbf
count=$(od -An -tu4 -j4 -N4 "$P/2011.dbf" | tr -d ' ')
printf "$(printf '\\x%02x\\x%02x' $(((count - 1) & 255)) $(((count - 1) >> 8)))" |
    dd of="$P/2011.dbf" bs=1 seek=4 conv=notrunc status=none
refused 2011.dbf "registros não contados" show R 2011 municipios
restore 2011.dbf

# ---- the run's intermediate tables, as the results read them --------------------
keep fator_k.dbf
damage "$P/fator_k.dbf" k_hom 3 ""
before=$(snapshot)
refused fator_k.dbf "O registro 3 tem o campo numérico K_HOM em branco" export R fator_k.dbf "$TMP/k.csv"
refused fator_k.dbf "O registro 3 tem o campo numérico K_HOM em branco" sql R 'select * from "{project folder}fator_k.dbf";'
[ "$(snapshot)" = "$before" ] || fail "o projeto mudou"
restore fator_k.dbf

# ---- writing through SQL: no empty number in a table the calculation reads --------
before=$(snapshot)
rc=0
"${CLI[@]}" sql R 'update "{project folder}2011.dbf" set hom_int = null where mun = (select min(mun) from "{project folder}2011.dbf");' >"$TMP/out" 2>"$TMP/err" || rc=$?
[ "$rc" -eq 1 ] || fail "update com null: saída $rc"
grep -q "hom_int ficaria em branco" "$TMP/err" || { cat "$TMP/err" >&2; fail "causa do update"; }
[ "$(snapshot)" = "$before" ] || fail "o projeto mudou com o update recusado"

# Empty cells where they mean something stay readable: the checks' table
# leaves the smallest negative count empty when there is none.
q sql R 'select count(*) from "{project folder}verif.dbf" where menor_pes is null;'
q checks R
q show R 2011 idades --bruto
echo "ok"
