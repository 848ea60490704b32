#!/usr/bin/env bash
# The command line keeps its rules, over the committed sample: exit codes (0 done,
# 1 failed or refused with a message, 2 a wrong option or value), the
# municipality typed as the 4-digit code or the IBGE code of 6 or 7 digits in
# every command that names one, only the latest run's year tables served,
# messages in the command line's own terms, and the regional format.
# Run as: bash exit_codes.sh DEMOVIA_CLI SOURCE_DIR
set -euo pipefail
SRC="$2"
. "$(dirname "$0")/lib/common.sh"

APP="$TMP/app"
copy_app "$1" "$APP"
BIN="$APP/$(basename "$1")"
CLI=("$BIN" --decimal-separator ,)
SAMPLE="$SRC/samples"

# Every message of the script is kept, to look for the windows' words at the end.
run() {
    local rc=0
    "${CLI[@]}" "$@" >"$TMP/out" 2>"$TMP/err" || rc=$?
    cat "$TMP/err" >>"$TMP/all_err"
    return $rc
}
# check RC PATTERN ARGS...: the exit code, and PATTERN (unless empty) in the messages.
check() {
    local want="$1" pattern="$2" rc=0
    shift 2
    run "$@" || rc=$?
    [ "$rc" -eq "$want" ] || { cat "$TMP/out" "$TMP/err" >&2; fail "exit $rc, esperado $want: $*"; }
    [ -z "$pattern" ] || grep -q -- "$pattern" "$TMP/err" || { cat "$TMP/err" >&2; fail "sem \"$pattern\": $*"; }
}
# A table of cases, one a line: RC|PATTERN|ARGS (split at blanks; @ is the scratch folder).
table() {
    while IFS='|' read -r rc pattern args; do
        [ -n "$rc" ] || continue
        read -ra a <<<"${args//@/$TMP}"
        check "$rc" "$pattern" "${a[@]}"
    done
}

# ---- a run before its inputs: each missing one named with the command that gives it
check 0 "" new R --uf 12 --desc "Regras"
table <<'EOF'
1|importe-o: demovia-cli census R 1 ARQUIVO|run R
1|agrupe os censos: demovia-cli group R|run R
1|importe-a: demovia-cli import R pop_proj ARQUIVO|run R --steps 1
EOF
check 0 "" census R 1 "$SAMPLE/censo1.txt" --year 2000 --month 8
check 0 "" census R 2 "$SAMPLE/censo2.txt" --year 2010 --month 8
check 0 "" import R pop_proj "$SAMPLE/pop_proj.txt"
check 1 "agrupe os censos: demovia-cli group R" run R --steps 1
! grep -q "Falta o censo\|Falta a projeção" "$TMP/err" || fail "entradas presentes dadas como faltando: $(cat "$TMP/err")"
check 0 "" group R
table <<'EOF'
1|importe-as: demovia-cli import R tx_fec ARQUIVO|run R
1|importe-as: demovia-cli import R rel_nas ARQUIVO|run R
0||run R --steps 3
EOF
for t in tx_fec rel_nas; do check 0 "" import R "$t" "$SAMPLE/$t.txt"; done
check 0 "Processo concluído." run R --steps 6

# ---- exit codes: a bad option or value is 2, an unknown municipality or year is 1
table <<'EOF'
2|--year espera o ano do censo|census R 1 @/x.txt --year dois --month 8
2|opção desconhecida: --bogus|checks R --bogus
2|opção desconhecida: --anos|show R 2011 faixas --anos 3
2|ano inválido|show R dois faixas
2|variável desconhecida: nada|map R nada @/m.png
2|--model é aplicado ao final do passo 2|run R --steps 1 --model M1
2|valor fora do intervalo para --steps|run R --steps 9
2|código de município inválido|indicators R --mun 12ab
1|O município 9999 não está na tabela do ano 2011|show R 2011 faixas --mun 9999
1|O município 9999 não está na tabela do ano 2011|chart R piramide @/vazio.png --mun 9999
1|O município 9999 não está nas tabelas anuais|indicators R --mun 9999
1|Sem registros a imprimir do município 9999|report R qr_psfinais @/vazio.pdf --mun 9999
1|O ano 1999 não foi projetado|show R 1999 faixas
1|O ano 1999 não foi projetado|chart R piramide @/vazio.png --year 1999
1|O projeto não tem o modelo de modificadores NADA|run R --steps 2 --model NADA
EOF
[ ! -e "$TMP/vazio.png" ] && [ ! -e "$TMP/vazio.pdf" ] || fail "desenhado para um município ou ano inexistente"
check 0 "" show R 2011 faixas
# A model that cannot be applied (a root of order 0): the run goes on, and fails.
check 0 "" kmod R add ZERO 13 ambos 1 raiz 0
check 1 "O modelo de modificadores ZERO não foi aplicado" run R --steps 6 --model ZERO
# ... said before the closing line, not after it
awk '/não foi aplicado por inteiro/ && !m {m = NR} /^Processo concluído/ {c = NR} END {exit !(m && c && m < c)}' "$TMP/err" ||
    { cat "$TMP/err" >&2; fail "o modelo não aplicado vem depois de Processo concluído"; }
check 0 "" kmod R remove ZERO

# ---- the municipality typed: 4 digits, the IBGE code of 6 or 7, the same everywhere
check 0 "" show R 2011 municipios --mun 40
cp "$TMP/out" "$TMP/by4"
grep -q "^2011;0040;" "$TMP/by4" || fail "--mun 40: $(cat "$TMP/by4")"
for code in 0040 120040 1200401; do
    check 0 "" show R 2011 municipios --mun "$code"
    cmp -s "$TMP/out" "$TMP/by4" || fail "--mun $code mostra outro município"
done
for code in 40 120040 1200401; do
    table <<EOF
0||indicators R --mun $code --year 2011
0||chart R piramide @/p$code.png --mun $code
0||report R qr_psfinais @/r$code.pdf --mun $code
0||kmod R add M$code $code homem 3 raiz 2
EOF
done
check 0 "" kmod R list
[ "$(cat "$TMP/out")" = "$(printf 'M120040;1\nM1200401;1\nM40;1')" ] || fail "modelos: $(cat "$TMP/out")"
for m in M40 M120040 M1200401; do
    check 0 "" kmod R list "$m"
    tail -1 "$TMP/out" | grep -q "^1;$m;0040;HOMEM;RAIZ;2;3$" || fail "$m: $(cat "$TMP/out")"
done
# The municipal totals of adapt, in the program's layout, take the same codes.
printf '12;2020;1200401;5000\n12;2020;120013;30000\n' >"$TMP/externo.txt"
check 0 "" adapt R "$TMP/externo.txt" 2020
check 0 "" sql R 'select mun, pop from "{project folder}externo.dbf" order by mun'
[ "$(cat "$TMP/out")" = "$(printf 'mun;pop;\n0013;30000;\n0040;5000;')" ] || fail "adapt: $(cat "$TMP/out")"
printf '12;2020;1200400;5000\n' >"$TMP/externo.txt"
check 1 "dígito verificador do código IBGE 1200400 não confere" adapt R "$TMP/externo.txt" 2020
table <<'EOF'
2|dígito verificador do código IBGE 1200400 não confere (o oficial é 1)|show R 2011 municipios --mun 1200400
2|dígito verificador|chart R total @/x.png --mun 1200400
2|dígito verificador|kmod R add M9 1200400 homem 3 raiz 2
2|código de município inválido|report R qr_psfinais @/x.pdf --mun 12345678
1|é de um município de outra UF|show R 2011 municipios --mun 3550308
1|é de um município de outra UF|indicators R --mun 355030
1|não consta da lista oficial|show R 2011 municipios --mun 1299991
EOF

# ---- stale tables: after a run of three steps, no year table of the run before
check 0 "" export R 2011.dbf "$TMP/before.csv"
check 0 "" run R --steps 3
check 0 "" years R
[ ! -s "$TMP/out" ] || fail "lista de anos depois de 3 passos: $(cat "$TMP/out")"
[ -e "$APP/Trabalho/R/2011.dbf" ] || fail "o teste supõe a tabela antiga ainda na pasta"
table <<'EOF'
1|Execute a projeção: demovia-cli run R|show R 2011 faixas
1|Execute a projeção: demovia-cli run R|export R 2011.dbf @/stale.csv
1|Execute a projeção: demovia-cli run R|export R 2011 @/stale.csv
1|Execute a projeção: demovia-cli run R|report R qr_psfinais @/stale.pdf
1|Execute a projeção: demovia-cli run R|chart R piramide @/stale.png
0||export R fator_k.dbf @/k.csv
0||report R qr_fator_k @/k.pdf
EOF
[ ! -e "$TMP/stale.csv" ] && [ ! -e "$TMP/stale.pdf" ] && [ ! -e "$TMP/stale.png" ] || fail "tabela antiga servida"
check 0 "" run R --steps 6
check 0 "" export R 2011.dbf "$TMP/after.csv"

# ---- no window's words on the command line: what to type instead
sed -i 's/^rsn-hom=.*/rsn-hom=200/' "$APP/Trabalho/R/detalhes.ini"
check 1 "na chave rsn-hom da seção \[projecao\] de .*detalhes.ini e execute a projeção de novo: demovia-cli run R" run R
! grep -n "janela\|[Cc]lique\|FECHAR\|botão\|\[Sim\]\|\[Não\]" "$TMP/all_err" || fail "instruções de janela na linha de comando"

# ---- the regional format: with no region, Brazil's; a region named, its own; the option wins
decimal() { # ENV... : the separator of an unrounded count printed with that environment
    env -u LC_ALL -u LC_NUMERIC -u LANG "$@" show R 2011 municipios --mun 13 --bruto | sed -n 2p | cut -d';' -f5 | tr -d '0-9'
}
while read -r want envs; do
    read -ra e <<<"$envs"
    got="$(decimal "${e[@]}")"
    [ "$got" = "$want" ] || fail "separador com ${envs}: '$got', esperado '$want'"
done <<EOF
, $BIN
, LANG=C $BIN
, LANG=POSIX LC_NUMERIC=C.UTF-8 $BIN
. LANG=en_US.UTF-8 $BIN
. LANG=C LC_NUMERIC=en_US.UTF-8 $BIN
, LC_ALL=C LANG=en_US.UTF-8 $BIN
, LANG=pt_BR.UTF-8 $BIN
. LANG=C $BIN --decimal-separator .
, LANG=en_US.UTF-8 $BIN --decimal-separator ,
EOF
echo "exit_codes: ok"
