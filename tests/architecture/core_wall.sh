#!/usr/bin/env bash
# The wall between the core and the windows. The core (data, engine, results,
# shell, without their ui/ folders) must build without Qt and without knowing
# any window or the command line; the windows reach tables only through core
# calls, never through the SQL engine. Prints every offending line.
# Usage: core_wall.sh <source root>
set -u
root="${1:-$(dirname "$0")/../..}"
cd "$root" || exit 2

fail=0

core_files() {
    find src/data src/engine src/results src/shell -path '*/ui' -prune -o \
        -type f \( -name '*.h' -o -name '*.cpp' \) -print | sort
}
window_files() {
    find src/ui src/data/ui src/engine/ui src/results/ui src/shell/ui \
        -type f \( -name '*.h' -o -name '*.cpp' \) -print 2>/dev/null | sort
}

# Qt headers are <QThing>, <QtModule/...> or <qthing.h>; window and command
# line headers are anything under a ui/ or cli/ folder.
qt_or_window='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]((Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/[^>"]*|q[a-z0-9_]*\.h)|([^>"]*/)?(ui|cli)/[^>"]*)[>"]'
mapfile -t core < <(core_files)
if [ ${#core[@]} -eq 0 ]; then
    echo "core_wall: no core file found under $root" >&2
    exit 2
fi
hits=$(grep -nE "$qt_or_window" "${core[@]}")
if [ -n "$hits" ]; then
    echo "A core file includes Qt, a window or the command line:"
    echo "$hits"
    fail=1
fi

mapfile -t windows < <(window_files)
if [ ${#windows[@]} -eq 0 ]; then
    echo "core_wall: no window file found under $root" >&2
    exit 2
fi
# Comments may name the engine; code may not.
hits=$(grep -nE '\bSqlEngine\b|sql_engine\.h' "${windows[@]}" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//')
if [ -n "$hits" ]; then
    echo "A window uses the SQL engine instead of a core call:"
    echo "$hits"
    fail=1
fi

[ $fail -eq 0 ] && echo "core_wall: the core stays apart from the windows"
exit $fail
