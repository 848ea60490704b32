#!/bin/sh
# Projects one state with demovia-cli on the published data (the files evaluate.py convert
# writes) and checks its 2022 year table against the independent computation.
#   bench/evaluation/run_program.sh UF [BUILD_DIR] [MODEL_RAIZ]
# With a third argument, every municipality gets the K modifier RAIZ 2, which must equal
# k-amortecido with a = 0.5.
set -eu
uf=$1
build=${2:-build}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/demovia-eval.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$build/app/DBPadrao" "$build/app/DBVazio" "$work/"
cli="$build/app/demovia-cli --app-dir $work --decimal-separator ,"
/usr/bin/python3 "$here/evaluate.py" convert "$uf" "$work/in" >/dev/null
name=E$uf
$cli new $name --uf "$uf" --desc "Avaliação $uf" >/dev/null
$cli census $name 1 "$work/in/censo1.txt" --year 2000 --month 7 >/dev/null
$cli census $name 2 "$work/in/censo2.txt" --year 2010 --month 7 >/dev/null
for t in pop_proj tx_fec rel_nas; do $cli import $name $t "$work/in/$t.txt" >/dev/null; done
$cli group $name >/dev/null
a=1
model=
if [ $# -ge 3 ]; then
    for mun in $(cut -d';' -f2 "$work/in/censo2.txt"); do
        $cli kmod $name add M1 "$mun" AMBOS TODAS RAIZ 2 >/dev/null
    done
    a=0.5
    model="--model M1"
fi
$cli run $name --steps 7 --yes $model >/dev/null 2>&1
$cli export $name 2022.dbf "$work/2022.csv" >/dev/null 2>&1
/usr/bin/python3 "$here/evaluate.py" check-run "$uf" "$work/2022.csv" --a $a
