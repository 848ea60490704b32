#!/usr/bin/env bash
# The manual's pictures of the windows, made again from the current program:
# the real sample of Acre projected by the command line in a scratch copy of
# the application folder, then every window opened and photographed under
# Xvfb (src/tools/screens.cpp), each picture cut to its window and reduced to
# sixteen colours so the help folder stays light.
#
#   tools/screenshots.sh [BUILD_FOLDER] [OUT_FOLDER] [WIDTHxHEIGHT] [--tela-inteira]
#
# By default the pictures go to resources/Ajuda at 1366x768; for a review of
# the whole screen: tools/screenshots.sh build /tmp/telas 1366x768 --tela-inteira
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
out=${2:-$src/resources/Ajuda}
screen=${3:-1366x768}
mode=${4:-}
mkdir -p "$out"
out=$(cd "$out" && pwd)

cmake --build "$build" --target demovia-cli demovia-telas demovia_tables

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/config" "$work/telas"
for d in Ajuda Amostra DBPadrao DBVazio Malhas; do
    [ -e "$build/app/$d" ] && cp -r "$build/app/$d" "$work/app/"
done
"$build/app/demovia-cli" --app-dir "$work/app" demo > "$work/demo.log"

# The windows remember nothing of this person, and nothing is left for them.
export DEMOVIA_CONFIG_DIR="$work/config"
export LANG=pt_BR.UTF-8
xvfb-run -a -s "-screen 0 ${screen}x24" "$build/demovia-telas" "$work/app" EXEMPLO "$work/telas" $mode

for f in "$work"/telas/*.png; do
    if [ "$mode" = "--tela-inteira" ]; then
        cp "$f" "$out/"
    else
        convert-im6.q16 "$f" -strip +dither -colors 16 "PNG8:$out/$(basename "$f")"
    fi
done
ls -l "$out"/tela-*.png | awk '{ s += $5 } END { printf "%d imagens, %d KB\n", NR, s / 1024 }'
