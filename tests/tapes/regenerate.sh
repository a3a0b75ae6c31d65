#!/bin/sh
# Plays every tape and keeps what the screens show now as the expected
# snapshots (tests/tapes/NAME/*.txt and *.svg), and the tour's picture as docs/tour.svg.
# A tape's script gets the arguments in NAME.args, as CTest gives them.
# Usage: tests/tapes/regenerate.sh [BUILD_DIR]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
ulex=$build/bin/ulex
[ -x "$ulex" ] || { echo "regenerate.sh: no $ulex: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tape in "$root"/tests/tapes/*.tape; do
    name=$(basename "$tape" .tape)
    # NAME.args: the script's arguments, one a line, each a path from the root.
    set --
    if [ -f "$root/tests/tapes/$name.args" ]; then
        while IFS= read -r arg; do set -- "$@" "$root/$arg"; done < "$root/tests/tapes/$name.args"
    fi
    "$ulex" --tape "$tape" --out "$work/$name" "$root/examples/$name.ulx" "$@"
    rm -rf "$root/tests/tapes/$name"
    mkdir -p "$root/tests/tapes/$name"
    cp "$work/$name"/*.txt "$work/$name"/*.svg "$root/tests/tapes/$name/"
    echo "tests/tapes/$name: $(cd "$work/$name" && ls *.txt *.svg | tr '\n' ' ')"
done
cp "$work/tour/tour.svg" "$root/docs/tour.svg"
echo "docs/tour.svg"
