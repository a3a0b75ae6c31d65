#!/bin/sh
# ulex --bytecode: every example's code is printed, each instruction a line
# with a known operation; a small script's listing is checked line by line;
# a compile error is reported as a run reports it. Usage: bytecode.sh ULEX
ULEX=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=$((failed + 1))
}

# An instruction line: offset, line, operation name, operands.
instruction='^ *[0-9]+ +[^ ]+  [A-Z][A-Za-z]+( .*)?$'
for script in "$here"/../../examples/*.ulx; do
    name=$(basename "$script")
    if ! "$ULEX" --bytecode "$script" >"$work/out" 2>"$work/err" || [ -s "$work/err" ]; then
        fail "$name: status or diagnostics: $(head -c 300 "$work/err")"
        continue
    fi
    grep -q '^function 0 (top level): ' "$work/out" || fail "$name: no top-level function"
    bad=$(grep -v '^function [0-9]' "$work/out" | grep -v '^$' | grep -Ev "$instruction" | head -3)
    [ -z "$bad" ] || fail "$name: malformed lines: $bad"
    grep -Eq ' (CallModule|CallScript|CallBuiltin) ' "$work/out" || fail "$name: no call"
done
"$ULEX" --bytecode "$here/../../examples/hello.ulx" >"$work/hello" 2>&1
# A call made as a statement drops its result itself: no Pop follows it.
grep -Eq "^ +[0-9]+ +[0-9]+  CallModule +'vitrel_init' args 0 \\(result dropped\\)$" "$work/hello" ||
    fail "hello.ulx: no call of vitrel_init that drops its result"
grep -A1 "CallModule.*(result dropped)" "$work/hello" | grep -q ' Pop$' &&
    fail "hello.ulx: a Pop after a call that drops its result"
grep -Eq '^function [0-9]+ draw: 0 params, ' "$work/hello" || fail "hello.ulx: no function draw"

cat >"$work/known.ulx" <<'SCRIPT'
let total = 0
for i in [1, 2] {
    if i < 10 { total += i }
}
fn twice(&x) { x = x * 2 }
twice(total)
print(total)
SCRIPT
"$ULEX" --bytecode "$work/known.ulx" >"$work/known" 2>&1 || fail "known.ulx: status $?"
for line in \
    'function 0 (top level): 0 params, 6 slots, stack 2, 41 words' \
    '     8      2  ForNext            slot 2 exit -> 27 key - value slot 5' \
    '    12      3  LessConst          slot 5 '"'i'"' and 10 (then JumpIfFalse)' \
    '    16      3  JumpIfFalse        -> 24' \
    '    17      3  AddLocals          slot 1 '"'total'"' and slot 5 '"'i'"' (then SetLocal)' \
    '    22      3  SetLocal           slot 1 '"'total'"'' \
    '    24      2  Clear              slot 5 count 1' \
    '    31      6  Place              '"'twice'"' args 1 by-reference 0' \
    '    38      7  CallBuiltin        '"'print'"' args 1' \
    'function 1 twice: 1 params, 1 slots, stack 2, 5 words' \
    '     0      5  GetRef             slot 0' \
    '     3      5  SetRef             slot 0'; do
    grep -qxF "$line" "$work/known" || fail "known.ulx: no line: $line"
done
# An if with no else ends where its last branch does: no jump to the next instruction.
grep -q '  Jump  ' "$work/known" && fail "known.ulx: a jump past an if with no else"
# Printing runs nothing.
[ "$(grep -c . "$work/known")" -gt 20 ] && ! grep -qx 6 "$work/known" || fail "known.ulx ran"

printf 'fn f() {}\nconst C = 1\nC = 2\n' >"$work/bad.ulx"
"$ULEX" --bytecode "$work/bad.ulx" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "compile error: status $status"
grep -qxF "$work/bad.ulx:3: error: cannot assign to constant 'C'" "$work/err" ||
    fail "compile error: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "compile error: code printed"

"$ULEX" --bytecode -m >/dev/null 2>"$work/err"
status=$?
[ "$status" -eq 2 ] || fail "--bytecode -m: status $status"

echo "bytecode: $failed failed"
[ "$failed" -eq 0 ]
