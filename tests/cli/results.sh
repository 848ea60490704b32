#!/usr/bin/env bash
# The results on the command line, over the committed sample: the three views
# of a year, the K modifier models and a run that applies one of them.
# Run as: bash results.sh DEMOVIA_CLI SOURCE_DIR
set -euo pipefail
SRC="$2"
. "$(dirname "$0")/lib/common.sh"

APP="$TMP/app"
copy_app "$1" "$APP"
CLI=("$APP/$(basename "$1")" --decimal-separator .)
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

# The sample's inputs use the decimal comma.
CLI_COMMA=("$APP/$(basename "$1")" --decimal-separator ,)
q() { "${CLI_COMMA[@]}" "$@" >/dev/null 2>"$TMP/err" || { cat "$TMP/err" >&2; fail "$*"; }; }
q new R --uf 12 --desc "Resultados"
q census R 1 "$SAMPLE/censo1.txt" --year 2000 --month 8
q census R 2 "$SAMPLE/censo2.txt" --year 2010 --month 8
for t in pop_proj tx_fec rel_nas; do q import R "$t" "$SAMPLE/$t.txt"; done
q group R
expect_rc 0 run R --steps 6

# ---- show: the views agree with the statements the window hands to export and print
expect_rc 0 show R 2011 idades --bruto
[ "$(wc -l < "$TMP/out")" -eq $((22 * 81 + 1)) ] || fail "idades: $(wc -l < "$TMP/out") linhas"
head -1 "$TMP/out" | grep -qx "ano;mun;faixa;idade;hom_int;mul_int;hom_dec;mul_dec;" || fail "cabeçalho de idades"
for v in faixas municipios; do
    expect_rc 0 show R 2011 $v --bruto
    cp "$TMP/out" "$TMP/show_$v"
done
# Without --bruto, as people read it: captions, names, labels, the state's totals.
expect_rc 0 show R 2011 faixas
head -1 "$TMP/out" | grep -qx "Ano;Código;Município;Faixa etária;Homens;Mulheres;Homens (não arredondado);Mulheres (não arredondado);" || fail "cabeçalho para pessoas: $(head -1 "$TMP/out")"
[ "$(wc -l < "$TMP/out")" -eq $((22 * 17 + 2)) ] || fail "faixas para pessoas: $(wc -l < "$TMP/out") linhas"
sed -n 2p "$TMP/out" | grep -q "^2011;[0-9]\{4\};[^;][^;]*;0–4;" || fail "nome ou faixa: $(sed -n 2p "$TMP/out")"
tail -1 "$TMP/out" | grep -q "^2011;UF;Acre (total);;" || fail "total da UF: $(tail -1 "$TMP/out")"
men=$(tail -n +2 "$TMP/show_municipios" | awk -F';' '{ s += $3 } END { print s }')
[ "$(tail -1 "$TMP/out" | cut -d';' -f5 | tr -d ',')" = "$men" ] || fail "total da UF: $(tail -1 "$TMP/out") contra $men"
expect_rc 0 sql R 'select ano, mun, faixa, sum (hom_int) as hom_int, sum (mul_int) as mul_int, sum (hom_dec) as hom_dec, sum (mul_dec) as mul_dec from "{project folder}2011.dbf" group by ano, mun, faixa order by ano, mun, faixa;'
cmp -s "$TMP/out" "$TMP/show_faixas" || fail "faixas diferem da consulta"
expect_rc 0 sql R 'select ano, mun, sum (hom_int) as hom_int, sum (mul_int) as mul_int, sum (hom_dec) as hom_dec, sum (mul_dec) as mul_dec from "{project folder}2011.dbf" group by ano, mun order by ano, mun;'
cmp -s "$TMP/out" "$TMP/show_municipios" || fail "totais diferem da consulta"
[ "$(wc -l < "$TMP/show_faixas")" -eq $((22 * 17 + 1)) ] || fail "faixas: número de linhas"
expect_rc 0 show R 2011 faixas --mun 13
[ "$(wc -l < "$TMP/out")" -eq 18 ] || fail "--mun 13: $(wc -l < "$TMP/out") linhas"
[ "$(tail -n +2 "$TMP/out" | cut -d';' -f2 | sort -u)" = "0013" ] || fail "--mun 13 mostra outro município"
"$APP/demovia-cli" --decimal-separator , show R 2011 municipios --mun 13 --bruto > "$TMP/comma"
sed -n 2p "$TMP/comma" | grep -Eq '^2011;0013;[0-9]+;[0-9]+;[0-9]+,[0-9]+;[0-9]+,[0-9]+;$' || fail "decimais regionais: $(sed -n 2p "$TMP/comma")"
expect_rc 1 show R 1999 idades
grep -q "O ano 1999 não foi projetado" "$TMP/err" || fail "ano inexistente"
expect_rc 2 show R 2011 outra

# ---- report: any of the thirteen layouts to PDF; chart: PNG or SVG
expect_rc 0 report R qr_tef_amen "$TMP/tef.pdf"
# Five decimals per rate and the names fit an upright page.
grep -q "página(s), letra de 8 pontos" "$TMP/out" || fail "qr_tef_amen: $(cat "$TMP/out")"
head -c 5 "$TMP/tef.pdf" | grep -q "%PDF-" || fail "tef.pdf não é PDF"
expect_rc 0 report R qr_psfin_fx "$TMP/fx.pdf" --year 2040
# One municipality: its block alone, far fewer pages than the whole state.
expect_rc 0 report R qr_psfinais "$TMP/all.pdf"
all_pages=$(sed -n 's/.*: \([0-9]*\) página.*/\1/p' "$TMP/out")
expect_rc 0 report R qr_psfinais "$TMP/one.pdf" --mun 13
one_pages=$(sed -n 's/.*: \([0-9]*\) página.*/\1/p' "$TMP/out")
[ "$one_pages" -ge 1 ] && [ $((one_pages * 10)) -lt "$all_pages" ] || fail "--mun 13: $one_pages de $all_pages páginas"
expect_rc 1 report R qr_psfinais "$TMP/none.pdf" --mun 9999
grep -q "Sem registros a imprimir do município 9999" "$TMP/err" || fail "município sem linhas: $(cat "$TMP/err")"
[ ! -e "$TMP/none.pdf" ] || fail "PDF de município sem linhas"
expect_rc 2 report R qr_psfinais "$TMP/none.pdf" --mun abc
# export --publicacao: captions and names; without it the raw table as before.
expect_rc 0 export R 2011.dbf "$TMP/pub.csv" --publicacao
head -1 "$TMP/pub.csv" | iconv -f CP1252 -t UTF-8 | grep -q "^Ano;Código;Município;Faixa etária;Idade;Homens;" || fail "publicação: $(head -1 "$TMP/pub.csv" | iconv -f CP1252 -t UTF-8)"
[ "$(wc -l < "$TMP/pub.csv")" -eq $((22 * 81 + 2)) ] || fail "publicação: linhas"
expect_rc 0 export R 2011.dbf "$TMP/pub.xlsx" --publicacao
head -c 2 "$TMP/pub.xlsx" | grep -q "PK" || fail "pub.xlsx não é planilha"
expect_rc 2 report R qr_nada "$TMP/x.pdf"
expect_rc 1 report R qr_psfinais "$TMP/x.pdf" --year 1999
[ ! -e "$TMP/x.pdf" ] || fail "PDF gravado sem dados"
expect_rc 0 chart R piramide "$TMP/p.png" --mun 13 --compare 2040
head -c 8 "$TMP/p.png" | od -An -c | grep -q "P   N   G" || fail "p.png não é PNG"
expect_rc 0 chart R total "$TMP/t.svg"
grep -q "<svg" "$TMP/t.svg" || fail "t.svg não é SVG"
expect_rc 0 chart R piramide "$TMP/uf.svg" --faixas --percent --compare censo2
grep -q "Censo 2 (2010)" "$TMP/uf.svg" || fail "contorno do censo 2"
expect_rc 1 chart R piramide "$TMP/vazio.png" --mun 9999
grep -q "O município 9999 não está na tabela do ano 2011" "$TMP/err" || fail "município sem população"
[ ! -e "$TMP/vazio.png" ] || fail "gráfico de município inexistente"
expect_rc 2 chart R piramide "$TMP/p.jpg"
# The charts of a run are drawn by demovia-grafico, which links no more than
# they need, the same bytes as demovia-desenho; without it, by demovia-desenho.
if [ -x "$APP/demovia-grafico" ]; then
    for f in t.png t.svg p.png; do
        args=(total); [ "$f" != p.png ] || args=(piramide --mun 13 --compare 2040)
        "$APP/demovia-desenho" --decimal-separator . chart R "${args[0]}" "$TMP/d_$f" "${args[@]:1}" >/dev/null
        "$APP/demovia-grafico" --decimal-separator . chart R "${args[0]}" "$TMP/g_$f" "${args[@]:1}" >/dev/null
        cmp -s "$TMP/d_$f" "$TMP/g_$f" || fail "demovia-grafico desenhou $f diferente"
    done
    mv "$APP/demovia-grafico" "$TMP/"
    expect_rc 0 chart R total "$TMP/sem.png"
    mv "$TMP/demovia-grafico" "$APP/"
    cmp -s "$TMP/sem.png" "$TMP/g_t.png" || fail "sem demovia-grafico, o gráfico difere"
fi

# ---- kmod: the window's rules and messages
expect_rc 0 kmod R add m1 13 homem 3 raiz 2
expect_rc 1 kmod R add M1 13 ambos todas potencia 3
grep -q "Só pode haver uma modificação de K para uma combinação de" "$TMP/err" || fail "sobreposição aceita"
expect_rc 0 kmod R add M1 13 mulher 3 potencia 3
expect_rc 0 kmod R add M1 5 ambos todas potencia 2
expect_rc 0 kmod R add OUTRO 13 ambos todas potencia 2
expect_rc 1 kmod R add M1 9999 mulher 1 raiz 2
grep -q "9999" "$TMP/err" || fail "município fora do projeto"
expect_rc 2 kmod R add M1 13 homem 18 raiz 2
expect_rc 2 kmod R add M1 13 homem 1 raiz 22
expect_rc 0 kmod R list
[ "$(cat "$TMP/out")" = "$(printf 'M1;3\nOUTRO;1')" ] || fail "lista de modelos: $(cat "$TMP/out")"
expect_rc 0 kmod R list m1
[ "$(sed -n 2p "$TMP/out")" = "1;M1;0013;HOMEM;RAIZ;2;3" ] || fail "linha 1: $(sed -n 2p "$TMP/out")"
[ "$(sed -n 3p "$TMP/out")" = "2;M1;0013;MULHER;POTêNCIA;3;3" ] || fail "linha 2: $(sed -n 3p "$TMP/out")"
# Change refuses a row equal to another in municipality, sex, operation and group.
expect_rc 1 kmod R change M1 2 13 homem 3 raiz 4
grep -q "Já existe uma modificação de K com município," "$TMP/err" || fail "alteração duplicada aceita"
expect_rc 0 kmod R change M1 2 13 mulher 3 potencia 2
expect_rc 0 kmod R remove OUTRO
expect_rc 0 kmod R list
[ "$(cat "$TMP/out")" = "M1;3" ] || fail "modelo não excluído: $(cat "$TMP/out")"
expect_rc 0 kmod R add M1 10 ambos 1 raiz 0
expect_rc 0 kmod R remove M1 4
expect_rc 0 kmod R list M1
[ "$(wc -l < "$TMP/out")" -eq 4 ] || fail "linha não removida"

# ---- run --model: fator_k.dbf changed exactly where the model says
expect_rc 0 export R fator_k.dbf "$TMP/k_before.csv"
for y in 2011 2040; do expect_rc 0 show R $y idades --bruto; cp "$TMP/out" "$TMP/y${y}_before"; done
expect_rc 1 run R --steps 6 --model NENHUM
expect_rc 0 run R --steps 6 --model m1
grep -qx "Modificando K (modelo M1)..." "$TMP/out" || fail "linha do passo"
[ "$(grep -n . "$TMP/out" | grep -m1 'Modificando' | cut -d: -f1)" -lt "$(grep -n . "$TMP/out" | grep -m1 'Relação criança' | cut -d: -f1)" ] || fail "modelo aplicado fora do passo 2"
expect_rc 0 export R fator_k.dbf "$TMP/k_after.csv"
# Each line of the export ends with ";", so a pasted pair of lines reads
# MUN IDADE K_HOM K_MUL "" MUN IDADE K_HOM K_MUL.
# Expected: 0013 ages 10-14 men sqrt, women squared; 0005 every age both squared.
paste -d';' "$TMP/k_before.csv" "$TMP/k_after.csv" | tail -n +2 | awk -F';' '
    function near(a, b) { d = a - b; if (d < 0) d = -d; return d <= 1e-9 * (1 + (b < 0 ? -b : b)) }
    {
        mun = $1; age = $2 + 0; h = $3; m = $4; h2 = $8; m2 = $9
        eh = h; em = m
        if (mun == "0013" && age >= 10 && age <= 14) { eh = sqrt(h); em = m * m }
        if (mun == "0005") { eh = h * h; em = m * m }
        if (!near(h2, eh) || !near(m2, em)) { if (bad++ < 5) print "fator_k " mun " " age ": " h2 " " m2 " esperado " eh " " em }
        if (h2 != h || m2 != m) changed++
    }
    END { if (changed != 5 + 81) { print "linhas mudadas: " changed; bad = 1 } exit bad }' || fail "fator_k.dbf"
# Before pro-rating only the municipalities of the model change.
for y in 2011 2040; do
    expect_rc 0 show R $y idades --bruto
    { diff "$TMP/y${y}_before" "$TMP/out" || true; } | grep '^[<>]' | cut -d';' -f2 | sort -u > "$TMP/changed"
    [ "$(tr '\n' ' ' < "$TMP/changed")" = "0005 0013 " ] || fail "$y: municípios mudados: $(tr '\n' ' ' < "$TMP/changed")"
done
# A root of order 0 stops the model at the first row it reaches, with the
# summary; the run goes on to its end and fails: the model asked for was not applied.
expect_rc 0 kmod R add ZERO 13 ambos 1 raiz 0
expect_rc 1 run R --steps 3 --model ZERO
grep -q "O modelo de modificadores ZERO não foi aplicado" "$TMP/err" || fail "modelo não aplicado sem falha"
grep -q "Erro na tentativa de modificação do K." "$TMP/err" || fail "falha do modelo não relatada"
grep -q "Município = 0013" "$TMP/err" || fail "resumo da falha"
grep -q "^Relação criança / mulher...$" "$TMP/out" || fail "a execução parou no modelo"
echo "results: ok"
