#!/usr/bin/env bash
# The whole road on the committed sample, through all seven steps, in a copy
# of the application folder: every year table holds 81 ages per municipality
# and its whole persons add up to the state projection by age and sex.
# Run as: bash projection.sh DEMOVIA_CLI SOURCE_DIR
set -euo pipefail
SRC="$2"
. "$(dirname "$0")/lib/common.sh"

APP="$TMP/app"
copy_app "$1" "$APP"
CLI=("$APP/$(basename "$1")" --decimal-separator ,)
SAMPLE="$SRC/samples"

# expect_rc CODE ARGS...: demovia-cli with those arguments must end with that code.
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

expect_rc 2 new t9 --uf AC --desc "razão impossível" --sex-ratio 999
grep -q "999 está fora da faixa: a razão de sexo ao nascimento vai de 90 a 120" "$TMP/err" || fail "razão 999 aceita"
[ ! -e "$APP/Trabalho/T9" ] || fail "projeto criado com razão 999"
expect_rc 0 new t1 --uf AC --desc "Teste de ponta a ponta"
expect_rc 1 new T1 --uf 12 --desc "outro"
grep -q "Um nome como o digitado já existe" "$TMP/err" || fail "nome repetido aceito"
expect_rc 0 census T1 1 "$SAMPLE/censo1.txt" --year 2000 --month 8
expect_rc 0 census T1 2 "$SAMPLE/censo2.txt" --year 2010 --month 8
grep -q "22 municípios, 1782 registros" "$TMP/out" || fail "contagem do censo 2"
expect_rc 0 import T1 pop_proj "$SAMPLE/pop_proj.txt"
expect_rc 0 import T1 tx_fec "$SAMPLE/tx_fec.txt"
expect_rc 0 import T1 rel_nas "$SAMPLE/rel_nas.txt"
grep -q "rel_nas.dbf: 31 linhas" "$TMP/out" || fail "linhas de rel_nas"
# The progress line goes to a terminal only: none in the redirected standard error.
! grep -q "%" "$TMP/err" || fail "linha de progresso fora de um terminal: $(cat "$TMP/err")"
if command -v script >/dev/null; then
    script -qec "$(printf '%q ' "${CLI[@]}" import T1 rel_nas "$SAMPLE/rel_nas.txt")" /dev/null >"$TMP/tty" ||
        fail "import num terminal"
    grep -q "rel_nas.dbf 100%" "$TMP/tty" || fail "sem linha de progresso num terminal: $(cat "$TMP/tty")"
fi
expect_rc 0 group T1
grep -q "Tot_UF.dbf: 17 linhas; Tot_UFM.dbf: 374 linhas" "$TMP/out" || fail "agrupamento"

expect_rc 0 run T1 --steps 7
grep -q "^Projeção...$" "$TMP/out" || fail "passo 6 não rodou"
grep -q "Processo concluído" "$TMP/err" || fail "mensagem final"
grep -q "ano1_proj=2011" "$APP/Trabalho/T1/detalhes.ini" || fail "ano1_proj"
grep -q "mes=7" "$APP/Trabalho/T1/detalhes.ini" || fail "mês do censo"

# The state projection of the sample, one line per year from 2010:
# 81 men then 81 women, ages 0 to 80.
grep '^12;' "$SAMPLE/pop_proj.txt" | tr -d '\r' > "$TMP/state.txt"
for year in $(seq 2011 2040); do
    [ -f "$APP/Trabalho/T1/$year.dbf" ] || fail "falta $year.dbf"
    expect_rc 0 sql T1 "select count(*) as muns, min(n) as lo, max(n) as hi from (select mun, count(*) as n from \"{project folder}$year.dbf\" group by mun)"
    [ "$(sed -n 2p "$TMP/out")" = "22;81;81;" ] || fail "$year: $(sed -n 2p "$TMP/out") (municípios; menor e maior número de idades)"

    expect_rc 0 sql T1 "select idade, sum(hom_int) as h, sum(mul_int) as m from \"{project folder}$year.dbf\" group by idade order by idade"
    sed -n "$((year - 2010 + 1))p" "$TMP/state.txt" > "$TMP/row.txt"
    awk -F';' -v year="$year" '
        NR == FNR { for (a = 0; a <= 80; a++) { h[a] = $(2 + a); m[a] = $(83 + a) } next }
        FNR == 1 { next }
        { n++; if ($2 != h[$1] || $3 != m[$1]) { print year ": idade " $1 ": " $2 "/" $3 " contra " h[$1] "/" m[$1]; bad = 1 } }
        END { if (n != 81) { print year ": " n " idades"; bad = 1 } exit bad }' "$TMP/row.txt" "$TMP/out" >&2 ||
        fail "$year não soma à projeção do estado"
done
[ ! -f "$APP/Trabalho/T1/2041.dbf" ] || fail "ano além do horizonte"

expect_rc 0 export T1 2040.dbf "$TMP/2040.csv"
[ "$(wc -l < "$TMP/2040.csv")" -eq 1783 ] || fail "exportação de 2040.dbf"

# Refusals and their exit codes.
expect_rc 2 run T1 --steps 9
expect_rc 2 census T1 3 "$SAMPLE/censo1.txt" --year 2000 --month 8
expect_rc 2 census T1 1 "$SAMPLE/censo1.txt" --year 2000 --month 13
expect_rc 2 census T1 1 "$SAMPLE/censo1.txt" --year 20x0 --month 8
expect_rc 1 run NENHUM
grep -q "Projeto não encontrado: NENHUM" "$TMP/err" || fail "projeto inexistente"
cp "$APP/Trabalho/T1/CENSO1.dbf" "$TMP/censo1.before"
grep '^11;' "$SAMPLE/censo1.txt" > "$TMP/outro.txt"
expect_rc 1 census T1 1 "$TMP/outro.txt" --year 2000 --month 8
grep -q "Esse arquivo não possui registro para a UF escolhida." "$TMP/err" || fail "mensagem da UF"
cmp -s "$APP/Trabalho/T1/CENSO1.dbf" "$TMP/censo1.before" || fail "censo 1 alterado por arquivo recusado"

# A sex ratio at birth of 0 in detalhes.ini stops the run before it replaces
# anything of the earlier one.
cp "$APP/Trabalho/T1/detalhes.ini" "$TMP/detalhes.before"
cp "$APP/Trabalho/T1/2011.dbf" "$TMP/2011.before"
sed -i 's/^rsn-hom=.*/rsn-hom=0/' "$APP/Trabalho/T1/detalhes.ini"
expect_rc 1 run T1 --steps 7
grep -q "A razão de sexo ao nascimento não pode ser usada: 0 está fora da faixa" "$TMP/err" || fail "razão 0 aceita"
cmp -s "$APP/Trabalho/T1/2011.dbf" "$TMP/2011.before" || fail "2011.dbf alterado pela execução recusada"
[ -f "$APP/Trabalho/T1/2040.dbf" ] || fail "2040.dbf apagado pela execução recusada"
cp "$TMP/detalhes.before" "$APP/Trabalho/T1/detalhes.ini"

# The year list as the results window shows it.
expect_rc 0 years T1
[ "$(tr '\n' ' ' < "$TMP/out")" = "$(seq -s ' ' 2011 2040) " ] || fail "years: $(tr '\n' ' ' < "$TMP/out")"

# A full disk while 2014.dbf is written: status 1, the system's cause shown,
# never the completion message; the list holds the three whole years before it,
# NascSexo.dbf their births, and no table of the earlier run is left.
DEMOVIA_FAIL_WRITE=2014.dbf expect_rc 1 run T1 --steps 6
grep -q "Erro original: No space left on device" "$TMP/err" || fail "causa da falha de gravação"
! grep -q "Processo concluído" "$TMP/err" || fail "falha relatada como conclusão"
expect_rc 0 years T1
[ "$(tr '\n' ' ' < "$TMP/out")" = "2011 2012 2013 " ] || fail "years depois da falha: $(tr '\n' ' ' < "$TMP/out")"
expect_rc 0 sql T1 "select ano, count(*) from \"{project folder}NascSexo.dbf\" group by ano"
[ "$(tail -n +2 "$TMP/out" | tr '\n' ' ')" = "2011;22; 2012;22; 2013;22; " ] || fail "NascSexo depois da falha"
[ ! -f "$APP/Trabalho/T1/2015.dbf" ] || fail "tabela da execução anterior ficou"

# One writer per project: with the project's lock held by another process (here
# flock(1), which runs the command under it), writers are refused at once and
# readers go on.
locked() { flock -n "$APP/Trabalho/T1" "$@"; }
rc=0; locked "${CLI[@]}" run T1 --steps 1 >"$TMP/out" 2>"$TMP/err" || rc=$?
[ "$rc" -eq 1 ] || fail "segundo processo gravando: saída $rc"
grep -q "O projeto T1 está sendo usado por outro processo" "$TMP/err" || fail "mensagem do projeto em uso"
rc=0; locked "${CLI[@]}" census T1 1 "$SAMPLE/censo1.txt" --year 2000 --month 8 >"$TMP/out" 2>"$TMP/err" || rc=$?
[ "$rc" -eq 1 ] || fail "censo importado com o projeto em uso"
locked "${CLI[@]}" years T1 >"$TMP/out" 2>"$TMP/err" || fail "leitura recusada com o projeto em uso"
[ "$(tr '\n' ' ' < "$TMP/out")" = "2011 2012 2013 " ] || fail "years com o projeto em uso"
# A changing statement takes the lock of every project whose table it names,
# however the path reaches it: written in full, or through another project.
expect_rc 0 new T2 --uf 12 --desc "Outro"
cp "$APP/Trabalho/T1/2011.dbf" "$TMP/2011.before"
for form in "sql|update \"$APP/Trabalho/T1/2011.dbf\" set hom_int = 0" \
            "sql|T2|update \"{project folder}../T1/2011.dbf\" set hom_int = 0"; do
    IFS='|' read -r -a words <<< "$form"
    rc=0; locked "${CLI[@]}" "${words[@]}" >"$TMP/out" 2>"$TMP/err" || rc=$?
    [ "$rc" -eq 1 ] || fail "$form com o projeto em uso: saída $rc"
    grep -q "O projeto T1 está sendo usado por outro processo" "$TMP/err" || fail "$form: $(cat "$TMP/err")"
done
cmp -s "$APP/Trabalho/T1/2011.dbf" "$TMP/2011.before" || fail "tabela alterada com o projeto em uso"
locked "${CLI[@]}" sql "select count(*) from \"$APP/Trabalho/T1/2011.dbf\"" >"$TMP/out" 2>"$TMP/err" ||
    fail "consulta recusada com o projeto em uso"

# An export never writes over a table: of a project (by its path, or by its
# bare name from inside the project folder) or of the application's folders.
expect_rc 1 export T1 2011.dbf "$APP/Trabalho/T1/2011.dbf"
grep -q "O arquivo de saída $APP/Trabalho/T1/2011.dbf é uma tabela do projeto T1" "$TMP/err" || fail "saída: $(cat "$TMP/err")"
rc=0; (cd "$APP/Trabalho/T1" && "${CLI[@]}" export T1 2011.dbf 2011.dbf) >"$TMP/out" 2>"$TMP/err" || rc=$?
[ "$rc" -eq 1 ] || fail "exportação sobre a própria tabela: saída $rc"
expect_rc 1 export "select * from \"$APP/DBPadrao/uf.dbf\"" "$APP/DBPadrao/uf.dbf"
grep -q "é uma tabela da pasta do programa" "$TMP/err" || fail "saída na pasta do programa: $(cat "$TMP/err")"
cmp -s "$APP/Trabalho/T1/2011.dbf" "$TMP/2011.before" || fail "tabela sobrescrita pela exportação"
expect_rc 0 years T1
[ "$(tr '\n' ' ' < "$TMP/out")" = "2011 2012 2013 " ] || fail "years depois das exportações recusadas"
expect_rc 0 delete T2 --yes

# A run that lacks an input: status 1 and one message, its cause first with the
# command that supplies it; never the cancel's message nor a second word after it.
mv "$APP/Trabalho/T1/pop_proj.dbf" "$TMP/pop_proj.dbf"
expect_rc 1 run T1 --steps 7
head -n 1 "$TMP/err" | grep -q "^Falta a projeção da UF (pop_proj.dbf); importe-a: demovia-cli import T1 pop_proj ARQUIVO" ||
    fail "causa da parada: $(cat "$TMP/err")"
[ "$(wc -l < "$TMP/err")" -eq 1 ] || fail "mensagens da parada: $(cat "$TMP/err")"
! grep -q "Processo\|Nenhum ano foi projetado" "$TMP/err" || fail "segunda mensagem depois da parada"
mv "$TMP/pop_proj.dbf" "$APP/Trabalho/T1/pop_proj.dbf"

# The earlier run's tables go, and the first year is recorded, while the first
# year is computed: a first year that cannot be recorded stops the run before
# any year of it is written, with its cause.
DEMOVIA_FAIL_WRITE=detalhes.ini expect_rc 1 run T1 --steps 6
grep -q "Não foi possível gravar o primeiro ano da projeção em" "$TMP/err" || fail "primeiro ano não gravado sem aviso"
grep -q "Erro original: No space left on device" "$TMP/err" || fail "causa da falha do primeiro ano"
expect_rc 0 years T1
[ ! -s "$TMP/out" ] || fail "years depois da falha do primeiro ano: $(tr '\n' ' ' < "$TMP/out")"
[ ! -f "$APP/Trabalho/T1/2011.dbf" ] || fail "2011.dbf ficou ou foi escrito"
expect_rc 0 run T1 --steps 6
expect_rc 0 years T1
[ "$(tr '\n' ' ' < "$TMP/out")" = "$(seq -s ' ' 2011 2040) " ] || fail "years depois de repetir: $(tr '\n' ' ' < "$TMP/out")"

# No such project: its one message, and no word about a folder.
expect_rc 1 delete NOPE
[ "$(cat "$TMP/err")" = "Projeto não encontrado: NOPE" ] || fail "delete NOPE: $(cat "$TMP/err")"
# Without --yes the question is asked on the terminal: no answer is No.
expect_rc 1 delete T1 < /dev/null
grep -q "Você está para excluir o projeto T1" "$TMP/err" || fail "delete sem a pergunta"
[ -f "$APP/Trabalho/T1/detalhes.ini" ] || fail "projeto excluído sem a resposta"
echo s | "${CLI[@]}" delete T1 > /dev/null 2>&1 || fail "delete respondido com s"
# A deletion cut short leaves its folder aside: the next listing removes it.
mkdir -p "$APP/Trabalho/~excluindo.T2" && echo "[projeto]" > "$APP/Trabalho/~excluindo.T2/detalhes.ini"
expect_rc 0 list
[ ! -e "$APP/Trabalho/~excluindo.T2" ] || fail "restos de exclusão mantidos pela listagem"
[ "$(cat "$TMP/out")" = "<não há projetos gravados>" ] || fail "lista depois da exclusão"
echo "ok"
