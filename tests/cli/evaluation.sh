#!/usr/bin/env bash
# The evaluation against a later population and the damped K factors, on the
# committed sample. A population observed exactly as a run projected it must
# give that run's method no error at all, and the project must come out of
# the evaluation as it went in.
# Run as: bash evaluation.sh DEMOVIA_CLI SOURCE_DIR
set -euo pipefail
SRC="$2"
. "$(dirname "$0")/lib/common.sh"

APP="$TMP/app"
copy_app "$1" "$APP"
CLI=("$APP/$(basename "$1")" --decimal-separator ,)
SAMPLE="$SRC/samples"
PRJ="$APP/Trabalho/T1"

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

expect_rc 0 new T1 --uf AC --desc "Avaliação"
expect_rc 0 census T1 1 "$SAMPLE/censo1.txt" --year 2000 --month 8
expect_rc 0 census T1 2 "$SAMPLE/censo2.txt" --year 2010 --month 8
for t in pop_proj tx_fec rel_nas; do expect_rc 0 import T1 $t "$SAMPLE/$t.txt"; done
expect_rc 0 group T1

# observed YEAR FILE: the project's year table in the census layout (age 81 empty).
observed() {
    local cols="mun" a
    for a in $(seq 0 80); do cols="$cols, sum(case when idade = $a then hom_int else 0 end) as h$a"; done
    cols="$cols, 0 as h81"
    for a in $(seq 0 80); do cols="$cols, sum(case when idade = $a then mul_int else 0 end) as m$a"; done
    cols="$cols, 0 as m81"
    expect_rc 0 sql T1 "select $cols from \"{project folder}$1.dbf\" group by mun order by mun"
    tail -n +2 "$TMP/out" | sed 's/^/12;/' > "$2"
    [ "$(wc -l < "$2")" -eq 22 ] || fail "população observada de $1"
}

# summary METHOD FIELD: a field of the method's row of the summary table.
summary() { awk -F';' -v m="$1" -v f="$2" '$0 == "" { exit } $1 == m { print $f }' "$TMP/out"; }

expect_rc 0 run T1 --steps 7
! grep -q amortecimento_k "$PRJ/detalhes.ini" || fail "amortecimento gravado sem ter sido pedido"
expect_rc 0 export T1 fator_k.dbf "$TMP/k1.csv"
observed 2020 "$TMP/obs2020.txt"
sums_before="$(cd "$PRJ" && md5sum ./*.dbf ./*.ini)"

expect_rc 0 evaluate T1 "$TMP/obs2020.txt" --year 2020 "$TMP/aval.xlsx"
[ "$(head -1 "$TMP/out")" = "metodo;municipios;mape;malpe;mdape;wape;recomendado;" ] || fail "cabeçalho: $(head -1 "$TMP/out")"
[ "$(summary sistema 2)" = 22 ] || fail "municípios do sistema"
for f in 3 4 5 6; do [ "$(summary sistema $f)" = 0 ] || fail "o sistema contra a própria projeção: campo $f = $(summary sistema $f)"; done
for m in k-amortecido aibi participacao-constante hamilton-perry media; do
    [ "$(summary $m 2)" = 22 ] || fail "método $m ausente do resumo"
    [ "$(summary $m 3)" != 0 ] || fail "método $m sem erro algum"
done
[ "$(awk -F';' '$0 == "" { exit } $7 == "S"' "$TMP/out" | cut -d';' -f1)" = media ] || fail "método recomendado"
# The other tables, each after a blank line with its own heading.
[ "$(grep -c '^$' "$TMP/out")" -eq 4 ] || fail "tabelas separadas por linhas em branco"
grep -q '^metodo;classe;municipios;mape;malpe;mdape;wape;$' "$TMP/out" || fail "tabela das classes"
grep -q '^metodo;posicao;mun;projetado;observado;diferenca;erro_pct;classe;$' "$TMP/out" || fail "maiores erros"
[ "$(grep -c '^sistema;MULHERES;' "$TMP/out")" -eq 17 ] || fail "faixas das mulheres"
unzip -l "$TMP/aval.xlsx" | grep -c 'xl/worksheets/sheet[0-9]*.xml' > "$TMP/sheets"
[ "$(cat "$TMP/sheets")" -eq 5 ] || fail "planilhas: $(cat "$TMP/sheets")"
[ "$(cd "$PRJ" && md5sum ./*.dbf ./*.ini)" = "$sums_before" ] || fail "a avaliação mudou o projeto"
[ -z "$(ls "${TMPDIR:-/tmp}" | grep demovia-avaliacao- || true)" ] || fail "pasta temporária deixada"

# The error chart and the printed evaluation of the same later population.
expect_rc 0 chart T1 erro "$TMP/erro.svg" --file "$TMP/obs2020.txt" --year 2020 --method aibi
grep -q "Erro da projeção por tamanho do município" "$TMP/erro.svg" || fail "gráfico do erro"
grep -q "Método aibi, ano 2020" "$TMP/erro.svg" || fail "método do gráfico do erro"
# demovia-grafico, which draws only the charts of a run, hands the error chart to demovia-desenho.
if [ -x "$APP/demovia-grafico" ]; then
    "$APP/demovia-grafico" --decimal-separator , chart T1 erro "$TMP/erro2.svg" --file "$TMP/obs2020.txt" --year 2020 --method aibi \
        >/dev/null 2>&1 || fail "gráfico do erro por demovia-grafico"
    cmp -s "$TMP/erro.svg" "$TMP/erro2.svg" || fail "gráfico do erro por demovia-grafico difere"
fi
expect_rc 0 report T1 qr_avaliacao "$TMP/aval.pdf" --file "$TMP/obs2020.txt" --year 2020
[ "$(head -c 4 "$TMP/aval.pdf")" = "%PDF" ] || fail "relatório da avaliação"
grep -q "aval.pdf: [4-9] página(s)" "$TMP/out" || fail "páginas do relatório: $(cat "$TMP/out")"
expect_rc 2 chart T1 erro "$TMP/x.png" --file "$TMP/obs2020.txt" --year 2020 --method nenhum
expect_rc 2 report T1 qr_avaliacao "$TMP/x.pdf" --year 2020
[ ! -e "$TMP/x.png" ] && [ ! -e "$TMP/x.pdf" ] || fail "arquivo gravado numa recusa"

# Damped K factors: the run keeps the exponent, the factors are K^a, and the
# evaluation's damped method is that run.
expect_rc 0 run T1 --steps 7 --k-damping 0,5
grep -q "^amortecimento_k=0.5$" "$PRJ/detalhes.ini" || fail "amortecimento não gravado"
expect_rc 0 export T1 fator_k.dbf "$TMP/k2.csv"
paste -d';' "$TMP/k1.csv" "$TMP/k2.csv" | tr -d '\r' | awk -F';' '
    NR == 1 { next }
    { for (i = 3; i <= 4; i++) { k = $i; gsub(",", ".", k); d = $(i + 5); gsub(",", ".", d)
        if ((sqrt(k) - d) > 1e-3 || (d - sqrt(k)) > 1e-3) { print $1 " " $2 ": " k " -> " d; bad = 1 } } }
    END { exit bad }' >&2 || fail "fator K amortecido"
observed 2020 "$TMP/obs2020d.txt"
expect_rc 0 evaluate T1 "$TMP/obs2020d.txt" --year 2020 "$TMP/aval.txt"
[ "$(summary k-amortecido 3)" = 0 ] || fail "k-amortecido contra a projeção amortecida: $(summary k-amortecido 3)"
[ "$(summary sistema 3)" != 0 ] || fail "o sistema igual ao amortecido"
[ "$(tr -d '\r' < "$TMP/aval.txt" | grep -c '^$')" -eq 4 ] || fail "arquivo de texto com todas as tabelas"
expect_rc 0 run T1 --steps 7 --k-damping 1 --method sprague
grep -q "^amortecimento_k=1$" "$PRJ/detalhes.ini" || fail "amortecimento de volta a 1"
grep -q "^interpolacao=sprague$" "$PRJ/detalhes.ini" || fail "interpolação não gravada"
# The system's method follows the interpolation of the project's run.
observed 2020 "$TMP/obs2020s.txt"
expect_rc 0 evaluate T1 "$TMP/obs2020s.txt" --year 2020
[ "$(summary sistema 3)" = 0 ] || fail "sistema com Sprague: $(summary sistema 3)"

# Refusals.
expect_rc 2 run T1 --k-damping 1,5
expect_rc 2 run T1 --k-damping -0,1
expect_rc 2 run T1 --k-damping x
expect_rc 2 evaluate T1 "$TMP/obs2020.txt"
expect_rc 1 evaluate T1 "$TMP/obs2020.txt" --year 2010
grep -q "não é posterior ao censo 2" "$TMP/err" || fail "ano da avaliação anterior"
expect_rc 1 evaluate T1 "$TMP/obs2020.txt" --year 2045
expect_rc 1 evaluate T1 "$TMP/nenhum.txt" --year 2020
echo ok
