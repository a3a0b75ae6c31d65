#!/bin/sh
# The examples at the end of their input: standard input at its end and the
# screen written to a file, each example ends at its first read, at once and
# with little output. Usage: examples.sh ULEX
ULEX=$1
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
for script in "$examples"/*.ulx; do
    name=$(basename "$script" .ulx)
    TERM=xterm-256color timeout 20 "$ULEX" "$script" </dev/null >"$work/out" 2>"$work/err"
    got=$?
    size=$(wc -c <"$work/out")
    if [ "$got" -eq 0 ] && [ "$size" -lt 65536 ] && [ ! -s "$work/err" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $name: exit status $got (124: still running), $size bytes written"
        head -c 300 "$work/err"
    fi
done
echo "examples: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
