# Sourced by the command line's tests: a scratch folder removed at exit
# (TMP), fail, and copy_app.
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

fail() { echo "FALHA: $*" >&2; exit 1; }

# copy_app CLI FOLDER [EXTRA...]: an application folder of the test's own: the
# command line, its drawing companion (when built), the reference tables and
# templates, and any other folder of the build's application folder named
# (Malhas, Ajuda...).
copy_app() {
    local cli="$1" folder="$2" from
    from="$(dirname "$cli")"
    shift 2
    mkdir -p "$folder"
    cp "$cli" "$folder/"
    [ ! -x "$from/demovia-desenho" ] || cp "$from/demovia-desenho" "$folder/"
    [ ! -x "$from/demovia-grafico" ] || cp "$from/demovia-grafico" "$folder/"
    cp -r "$from/DBPadrao" "$from/DBVazio" "$folder/"
    local extra
    for extra in "$@"; do
        cp -r "$from/$extra" "$folder/"
    done
}
