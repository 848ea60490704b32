#!/usr/bin/env bash
# Every file the program writes goes through the door (src/data/atomic_file.cpp):
# no other source opens a file for writing, renames or copies one, or hands a
# path to a library that writes by name. Prints each place found and fails.
#
# usage: tests/architecture/one_door.sh SOURCE_DIR
set -uo pipefail
SRC="${1:-$(cd "$(dirname "$0")/../.." && pwd)}/src"
[ -d "$SRC" ] || { echo "pasta de fontes não encontrada: $SRC" >&2; exit 2; }
DOOR="data/atomic_file.cpp"

found=0
hit() { # pattern, why
    local out
    out=$(cd "$SRC" && grep -rnE --include='*.cpp' --include='*.h' "$1" . | grep -v "^\./$DOOR:" \
          | grep -vE '^[^:]+:[0-9]+:\s*//')
    if [ -n "$out" ]; then
        echo "$2:"
        echo "$out" | sed 's/^/  /'
        found=1
    fi
}

hit 'std::(basic_)?ofstream|std::fstream|\bofstream\b' "fluxo de arquivo aberto para gravação"
hit 'fopen\(.*"[^"]*[wa+][^"]*"\s*\)' "fopen para gravação"
hit '(^|[^a-z_])(::)?open(at)?\(.*O_(WRONLY|RDWR|CREAT|TRUNC|APPEND)' "open para gravação"
hit '\bcreat\(|\bmkstemp|\btmpfile\(' "arquivo criado fora da porta"
hit 'QSaveFile|QTemporaryFile' "QSaveFile/QTemporaryFile"
hit '\bQSettings\b' "QSettings grava seu próprio arquivo"
hit 'DBFCreate|SHPCreate' "tabela criada pela shapelib"
hit 'QPdfWriter(\s+\w+)?\((\s*[^&) ]|\s*\))' "QPdfWriter com nome de arquivo"
hit 'setOutputFileName\(|\.setFileName\(' "nome de arquivo entregue a quem grava"
hit '\.save\(\s*[^&) ][^)]*,\s*"' "imagem gravada num caminho"
hit '(^|[^a-zA-Z_])(std::)?rename\(|fs::rename|filesystem::rename|QFile::rename|\.rename\(' "renomeação"
hit 'copy_file|fs::copy\b|filesystem::copy\b|QFile::copy' "cópia de arquivo"
hit 'fs::resize_file|(^|[^.>a-zA-Z_])(::)?f?truncate\(' "arquivo encurtado"

# A QFile or other device opened for writing: only a QBuffer in memory may be.
while IFS=: read -r file line text; do
    obj=$(sed -nE 's/.*[^a-zA-Z0-9_]([a-zA-Z_][a-zA-Z0-9_]*)(\.|->)open\(.*/\1/p' <<<"$text")
    if [ -z "$obj" ] || ! grep -qE "QBuffer\s+$obj\b" "$SRC/$file"; then
        echo "dispositivo aberto para gravação que não é um QBuffer:"
        echo "  ./$file:$line:$text"
        found=1
    fi
done < <(cd "$SRC" && grep -rnE --include='*.cpp' --include='*.h' 'QIODevice::(WriteOnly|ReadWrite|Append|Truncate)' . \
         | sed 's|^\./||' | grep -v "^$DOOR:")

# The library of spreadsheets may write only the door's temporary.
bad=$(cd "$SRC" && grep -rnE --include='*.cpp' 'workbook_new' . | grep -v 'temporaryPath()')
[ -z "$bad" ] || { echo "planilha gravada fora do temporário da porta:"; echo "$bad" | sed 's/^/  /'; found=1; }

if [ $found -ne 0 ]; then
    echo "FALHA: arquivos gravados fora de $DOOR" >&2
    exit 1
fi
echo "ok: toda gravação passa por $DOOR"
