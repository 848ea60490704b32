#!/usr/bin/env bash
# The command line's help: `help`, `help COMMAND` and `COMMAND --help` on
# standard output with exit 0, every command documented with an example for
# each option, the usage after a wrong call, --version.
# Run as: bash help.sh DEMOVIA_CLI SOURCE_DIR
set -euo pipefail
CLI="$1"
SRC="$2"
. "$(dirname "$0")/lib/common.sh"

# expect_rc CODE COMMAND...: the command must end with that exit code.
expect_rc() {
    local want="$1"; shift
    local rc=0
    "$@" >"$TMP/out" 2>"$TMP/err" || rc=$?
    [ "$rc" -eq "$want" ] || { cat "$TMP/err" >&2; fail "esperava saída $want, veio $rc: $*"; }
}

# Every command the sources register, and help: the overview names each one,
# and each one's help has its usage, an example, and one per option.
registered=$(grep -rhoE 'Registrar [A-Za-z]+\("[a-z-]+"' "$SRC/src/cli" | sed -E 's/.*\("([a-z-]+)"/\1/' | sort -u)
[ -n "$registered" ] || fail "nenhum comando encontrado nas fontes"
expect_rc 0 "$CLI" help
cp "$TMP/out" "$TMP/overview"
[ -s "$TMP/overview" ] && [ ! -s "$TMP/err" ] || fail "help escreve na saída padrão, e só nela"
for c in help $registered; do
    grep -qE "^  $c\$" "$TMP/overview" || fail "help não lista $c"
    expect_rc 0 "$CLI" help "$c"
    cp "$TMP/out" "$TMP/help_$c"
    grep -q "^uso: demovia-cli $c" "$TMP/help_$c" || fail "help $c sem a linha de uso"
    grep -qE "ex\.: demovia-cli|^  demovia-cli $c" "$TMP/help_$c" || fail "help $c sem exemplo"
    # Each option listed is followed, two lines on at most, by its example.
    awk '/^  --/ { if (opt) exit 1; opt = $1; next } /ex\.: demovia-cli/ { opt = "" }
         /^[^ ]/ { if (opt) exit 1 } END { if (opt) exit 1 }' "$TMP/help_$c" || fail "help $c: opção sem exemplo"
done
# A command the sources do not register is not documented either.
for c in $(sed -nE 's/^  ([a-z][a-z-]*)$/\1/p' "$TMP/overview"); do
    [ "$c" = help ] || grep -qx -- "$c" <<<"$registered" || fail "help lista $c, que não existe"
done

# COMMAND --help is the same text, wherever the option stands.
expect_rc 0 "$CLI" run --help
cmp -s "$TMP/out" "$TMP/help_run" || fail "run --help difere de help run"
expect_rc 0 "$CLI" run AC --steps 3 --help
cmp -s "$TMP/out" "$TMP/help_run" || fail "run AC --steps 3 --help difere de help run"
grep -q -- "--k-damping A" "$TMP/help_run" && grep -q "demovia-cli run AC --k-damping 0,5" "$TMP/help_run" \
    || fail "help run sem --k-damping e seu exemplo"
expect_rc 0 "$CLI" --help
cmp -s "$TMP/out" "$TMP/overview" || fail "--help difere de help"

# Unknown topics and wrong calls: exit 2, the usage on standard error.
expect_rc 2 "$CLI" help nada
grep -q "comando desconhecido: nada" "$TMP/err" || fail "help de um comando desconhecido"
expect_rc 2 "$CLI"
grep -q "^uso: demovia-cli" "$TMP/err" || fail "sem comando: o uso na saída de erro"
expect_rc 2 "$CLI" --app-dir "$TMP" run AC --steps 9
grep -q "^uso: demovia-cli run NOME \[--steps N\]" "$TMP/err" || fail "uso errado de run sem a linha de uso"

# The version is the one CMake sets.
version=$(sed -nE 's/^project\(Demovia VERSION ([0-9.]+).*/\1/p' "$SRC/CMakeLists.txt")
expect_rc 0 "$CLI" --version
[ "$(cat "$TMP/out")" = "demovia-cli $version" ] || fail "--version: $(cat "$TMP/out"), CMake diz $version"
echo "ok"
