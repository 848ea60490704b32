#!/usr/bin/env bash
# The Debian package: made by a build of its own with the fault point off,
# under 15 MB, holding what an installed program needs, with its library
# dependencies declared and no lintian error; unpacked into a scratch root,
# its demovia-cli runs the demonstration as a user who can write only in a
# fresh home, which keeps the projects; the manual page and the completion work.
# Run as: bash deb.sh SOURCE_DIR BUILD_DIR BUILD_TYPE
set -euo pipefail
SRC="$1"
BUILD="$2"
TYPE="${3:-RelWithDebInfo}"
TMP="$(mktemp -d)"
trap 'chmod -R u+w "$TMP" 2>/dev/null; rm -rf "$TMP"' EXIT
chmod 755 "$TMP"

fail() { echo "FALHA: $*" >&2; exit 1; }

cmake -DSOURCE="$SRC" -DBINARY="$BUILD-deb" -DOUT="$TMP" -DBUILD_TYPE="$TYPE" -P "$SRC/cmake/package_build.cmake" \
    >"$TMP/build.log" 2>&1 || { tail -40 "$TMP/build.log" >&2; fail "o pacote não foi feito"; }
version=$(sed -nE 's/^project\(Demovia VERSION ([0-9.]+).*/\1/p' "$SRC/CMakeLists.txt")
DEB="$TMP/demovia_${version}_amd64.deb"
[ -f "$DEB" ] || fail "falta $DEB"
size=$(stat -c %s "$DEB")
echo "pacote: $(basename "$DEB"), $size bytes"
[ "$size" -lt $((15 * 1024 * 1024)) ] || fail "o pacote tem $size bytes, 15 MB ou mais"

# ---- control: version, and the libraries the executables link ------------
[ "$(dpkg-deb -f "$DEB" Version)" = "$version" ] || fail "versão do pacote"
depends=$(dpkg-deb -f "$DEB" Depends)
for lib in libqt6widgets6 libqt6printsupport6 libqt6svg6 libshp libsqlite3 libfreexl libzip libexpat libxlsxwriter \
           libcsv libicu fonts-liberation; do
    grep -q "$lib" <<<"$depends" || fail "Depends sem $lib: $depends"
done

# ---- the file list ------------------------------------------------------------
dpkg-deb -c "$DEB" | awk '{ print $6 }' | sed 's|^\./|/|' >"$TMP/files"
for f in /usr/bin/demovia /usr/bin/demovia-cli /usr/libexec/demovia/demovia-desenho /usr/libexec/demovia/demovia-grafico \
         /usr/share/demovia/DBPadrao/uf.dbf /usr/share/demovia/DBPadrao/mun.dbf \
         /usr/share/demovia/DBPadrao/faixas.dbf /usr/share/demovia/DBPadrao/kking.dbf \
         /usr/share/demovia/DBPadrao/sprague.dbf /usr/share/demovia/DBVazio/CENSO1.dbf \
         /usr/share/demovia/DBVazio/NascSexo.dbf /usr/share/demovia/conf.ini /usr/share/demovia/demovia.svg \
         /usr/share/demovia/Ajuda/index.htm /usr/share/demovia/Ajuda/METODOLOGIA.htm \
         /usr/share/demovia/Amostra/POPAC00.zip /usr/share/demovia/Amostra/POPAC10.zip \
         /usr/share/demovia/Amostra/pop_proj.txt /usr/share/demovia/Amostra/tx_fec.txt \
         /usr/share/demovia/Amostra/rel_nas.txt /usr/share/demovia/Amostra/README.md \
         /usr/share/applications/demovia.desktop /usr/share/icons/hicolor/scalable/apps/demovia.svg \
         /usr/share/icons/hicolor/16x16/apps/demovia.png /usr/share/icons/hicolor/32x32/apps/demovia.png \
         /usr/share/man/man1/demovia-cli.1.gz /usr/share/man/man1/demovia.1.gz \
         /usr/share/bash-completion/completions/demovia-cli \
         /usr/share/doc/demovia/copyright /usr/share/doc/demovia/THIRD-PARTY.md /usr/share/doc/demovia/changelog.gz; do
    grep -qx "$f" "$TMP/files" || fail "o pacote não tem $f"
done
# Every template of the build tree ships.
for t in "$BUILD"/app/DBVazio/*; do
    grep -qx "/usr/share/demovia/DBVazio/$(basename "$t")" "$TMP/files" || fail "falta o modelo $(basename "$t")"
done

# ---- lintian: no error ----------------------------------------------------------
lintian --no-tag-display-limit "$DEB" >"$TMP/lintian" 2>&1 || true
if grep -q '^E:' "$TMP/lintian"; then
    cat "$TMP/lintian" >&2
    fail "lintian relata erros"
fi
grep -E '^[WI]:' "$TMP/lintian" | sed 's/^/lintian: /' || true

# ---- installed into a scratch root, run by a user who writes only at home -----
ROOT="$TMP/root"
dpkg -x "$DEB" "$ROOT"
HOMEDIR="$TMP/home"
mkdir "$HOMEDIR"
if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$HOMEDIR"
    as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
    who=nobody
else
    chmod -R a-w "$ROOT" # the installed files: only read, as under /usr
    as_user() { "$@"; }
    who=$(id -un)
fi
find "$ROOT" -printf '%p %s %T@ %m\n' | sort >"$TMP/root.before"
CLI="$ROOT/usr/bin/demovia-cli"
run() { # as the user, with nothing of this environment but a fresh home
    as_user env -i HOME="$HOMEDIR" PATH="$ROOT/usr/bin:/usr/bin:/bin" LANG=C.UTF-8 TMPDIR="$HOMEDIR" "$@"
}
[ "$(run "$CLI" --version)" = "demovia-cli $version" ] || fail "demovia-cli --version instalado"
# Were the fault point built in, its first write would fail here.
run env DEMOVIA_FAIL_WRITE=1 DEMOVIA_ABORT_WRITE=2 "$CLI" demo >"$TMP/demo.out" 2>"$TMP/demo.err" \
    || { cat "$TMP/demo.out" "$TMP/demo.err" >&2; fail "demo instalado, como $who"; }
grep -q "anos projetados: 2011 a 2060 (50 anos)" "$TMP/demo.out" || { cat "$TMP/demo.out" >&2; fail "resumo do demo"; }
MINE="$HOMEDIR/.local/share/demovia"
[ -f "$MINE/Trabalho/EXEMPLO/2060.dbf" ] || fail "o projeto não ficou em $MINE/Trabalho"
[ "$(stat -c %U "$MINE/Trabalho/EXEMPLO/2060.dbf")" = "$who" ] || fail "o projeto não é de $who"
[ -f "$MINE/DBPadrao/mun.dbf" ] && [ ! -L "$MINE/DBPadrao/mun.dbf" ] || fail "mun.dbf não foi copiado"
[ -f "$MINE/conf.ini" ] && [ ! -L "$MINE/conf.ini" ] || fail "conf.ini não foi copiado"
[ "$(readlink "$MINE/DBVazio")" = "$ROOT/usr/share/demovia/DBVazio" ] || fail "DBVazio não aponta para a instalação"
run "$CLI" list | grep -q "^EXEMPLO	UF 12	" || fail "list não mostra EXEMPLO"
# The commands that draw are handed to the companion in libexec.
run "$CLI" chart EXEMPLO total "$HOMEDIR/total.png" >"$TMP/chart.out" 2>&1 || { cat "$TMP/chart.out" >&2; fail "chart instalado"; }
file "$HOMEDIR/total.png" | grep -q "PNG image data" || fail "chart instalado não gravou um PNG"
find "$ROOT" -printf '%p %s %T@ %m\n' | sort >"$TMP/root.after"
cmp -s "$TMP/root.before" "$TMP/root.after" || { diff "$TMP/root.before" "$TMP/root.after" >&2; fail "a instalação mudou"; }

# ---- the manual page renders without a warning; completion offers commands and projects
zcat "$ROOT/usr/share/man/man1/demovia-cli.1.gz" >"$TMP/demovia-cli.1"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$TMP/demovia-cli.1" >"$TMP/man.txt" 2>"$TMP/man.err" \
    || fail "man não mostra a página"
[ ! -s "$TMP/man.err" ] || { cat "$TMP/man.err" >&2; fail "avisos do man"; }
for c in $(run "$CLI" help | sed -nE 's/^  ([a-z][a-z-]*)$/\1/p'); do
    grep -qE "^ +demovia-cli $c( |$)" "$TMP/man.txt" || fail "a página de manual não tem $c"
done
grep -q -- "--k-damping 0,5" "$TMP/man.txt" || fail "a página de manual sem os exemplos das opções"
complete_words() { # the words bash completion offers for the command line given
    run bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _demovia_cli; printf "%s\n" "${COMPREPLY[@]}"' \
        _ "$ROOT/usr/share/bash-completion/completions/demovia-cli" "$@"
}
complete_words demovia-cli ev | grep -qx evaluate || fail "completar o comando"
complete_words demovia-cli show "" | grep -qx EXEMPLO || fail "completar o nome do projeto"
complete_words demovia-cli run EXEMPLO --k | grep -qx -- --k-damping || fail "completar a opção"
echo "ok"
