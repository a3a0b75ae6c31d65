#!/bin/sh
# Malformed and extreme input: ulex must end with a diagnostic and a defined
# status, never crash or hang. Usage: robustness.sh ULEX
ULEX=$1
tests=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
passed=0
failed=0

# A deterministic byte stream, as printf octal escapes (NUL bytes included).
bytes() { # COUNT SEED
    awk -v n="$1" -v seed="$2" 'BEGIN {
        x = seed
        for (i = 0; i < n; i++) { x = (x * 1103515245 + 12345) % 2147483648; printf "\\%03o", int(x / 65536) % 256 }
    }'
}
# A test script with random bytes deleted, doubled or inserted: mostly
# well-formed text, so it reaches deeper into the parser and the interpreter
# than random bytes do.
mutate() { # FILE SEED
    LC_ALL=C awk -v seed="$2" '
        { text = text $0 "\n" }
        END {
            x = seed
            pool = "()[]{}\",;:=+-*/.#\\0x\n"
            for (m = 0; m < 1 + seed % 3; m++) {
                x = (x * 1103515245 + 12345) % 2147483648
                at = int(x / 65536) % length(text) + 1
                x = (x * 1103515245 + 12345) % 2147483648
                op = int(x / 65536) % 3
                x = (x * 1103515245 + 12345) % 2147483648
                c = substr(pool, int(x / 65536) % length(pool) + 1, 1)
                if (op == 0) text = substr(text, 1, at - 1) substr(text, at + 1)
                else if (op == 1) text = substr(text, 1, at) substr(text, at)
                else text = substr(text, 1, at - 1) c substr(text, at)
            }
            printf "%s", text
        }' "$1"
}
repeat() { # TEXT COUNT
    awk -v t="$1" -v n="$2" 'BEGIN { for (i = 0; i < n; i++) printf "%s", t }'
}

# run NAME STATUS DIAGNOSTIC-PATTERN: runs NAME.ulx, which must end with STATUS
# within the time limit and with diagnostics matching the grep pattern (empty: none).
run() {
    timeout 60 "$ULEX" --no-default-modules "$1.ulx" >"$1.out" 2>"$1.err" </dev/null
    got=$?
    if [ "$got" -ne "$2" ]; then
        failed=$((failed + 1))
        echo "FAIL: $1: exit status $got, expected $2 (124: hang, >128: crash)"
        head -c 300 "$1.err"
    elif [ -z "$3" ] && [ -s "$1.err" ] || [ -n "$3" ] && ! grep -q -- "$3" "$1.err"; then
        failed=$((failed + 1))
        echo "FAIL: $1: diagnostics do not match '$3':"
        head -c 300 "$1.err"
    else
        passed=$((passed + 1))
    fi
}

for seed in 1 2 3 4 5 6 7 8; do
    printf "$(bytes 4096 $seed)" >"random$seed.ulx"
    run "random$seed" 1 "^random$seed.ulx:[0-9]*:[0-9]*: error: "
done
# A mutant may loop for ever: SIGINT then stops it as it would stop any script,
# and it dies by the signal (130).
seed=0
for script in "$tests"/*.ulx; do
    for round in 1 2 3 4 5 6; do
        seed=$((seed + 1))
        mutate "$script" $seed >"mutant$seed.ulx"
        timeout --preserve-status -s INT -k 5 10 "$ULEX" --no-default-modules "mutant$seed.ulx" \
            >/dev/null 2>"mutant$seed.err" </dev/null
        got=$?
        if { [ "$got" -lt 124 ] || [ "$got" -eq 130 ]; } && ! grep -q -e AddressSanitizer -e "runtime error:" "mutant$seed.err"; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            echo "FAIL: $(basename "$script") mutant $seed: exit status $got"
            head -c 300 "mutant$seed.err"
        fi
    done
done
printf 'print("a\0b")\n\0\n' >nul.ulx
run nul 1 "^nul.ulx:2:1: error: unexpected character '\\\\x00'"
printf 'dump("a\0b")\n' >nul_in_string.ulx
run nul_in_string 0 ""

repeat "(" 10000 >parens.ulx
run parens 1 "^parens.ulx:1:[0-9]*: error: nesting too deep"
repeat "[" 10000 >brackets.ulx
run brackets 1 "error: nesting too deep"
repeat "if 1 {
" 10000 >blocks.ulx
run blocks 1 "error: nesting too deep"
{ repeat "- " 10000; echo 1; } >negations.ulx
run negations 1 "error: nesting too deep"
{ repeat "not " 10000; echo 1; } >nots.ulx
run nots 1 "error: nesting too deep"
{ printf "let x = 1"; repeat "+1" 100000; echo; } >chain.ulx
run chain 1 "error: expression too deeply nested"
{ echo "let a = [1]"; printf "print(a"; repeat "[0]" 5000; echo ")"; } >index_chain.ulx
run index_chain 1 "error: expression too deeply nested"
{ printf "print("; repeat "(" 90; printf "1"; repeat ")" 90; echo ")"; } >nested_ok.ulx
run nested_ok 0 ""
{ echo "let n = 4999"; echo "if n == 0 { print(0) }"
  repeat "else if false {} " 5000; echo "else { print(\"last\") }"; } >else_chain.ulx
run else_chain 0 ""
{ printf "print("; repeat "9" 1000; echo ")"; } >huge_integer.ulx
run huge_integer 1 "^huge_integer.ulx:1:7: error: integer literal out of range"
{ printf "print(1."; repeat "9" 1000; echo "e999999)"; } >huge_double.ulx
run huge_double 1 "error: double literal out of range"
{ printf 'let s = "'; repeat "x" 1000000; } >unterminated.ulx
run unterminated 1 "^unterminated.ulx:1:9: error: unterminated string"
{ printf 'print(len("'; repeat "x" 1000000; echo '"))'; } >long_string.ulx
run long_string 0 ""
printf 'print("\\u{FFFFFFFF}")\n' >big_escape.ulx
run big_escape 1 "error: \\\\u{...} has more than six digits"
repeat ";" 100000 >separators.ulx
run separators 0 ""
: >empty.ulx
run empty 0 ""
printf 'let s = "x"\nwhile true { s = s .. s }\n' >doubling.ulx
run doubling 1 "^doubling.ulx:2: error: string too long"
printf 'fn f(n) { return f(n + 1) + 1 }\nf(0)\n' >recursion.ulx
run recursion 1 "^recursion.ulx:1: error: call depth limit exceeded in f()"
printf 'fn f(n) { return [f(n + 1)] }\nprint(f(0))\n' >recursion_in_array.ulx
run recursion_in_array 1 "error: call depth limit exceeded"

# Arrays nested deeper than the stack would take one call per level, released
# at the end, and on the way out after an error; arrays shared 2^64 times over.
{ echo "let a = []"; echo "let i = 0"; echo "while i < 200000 { a = [a]; i = i + 1 }"; } >deep_array.ulx
run deep_array 0 ""
{ cat deep_array.ulx; echo "dump(a)"; echo "print(a == [a[0]], a == [[a]])"; echo "print(1 / 0)"; } \
    >deep_array_error.ulx
run deep_array_error 1 "^deep_array_error.ulx:6: error: division by zero"
{ echo "let w = []"; echo "let v = []"; echo "let i = 0"
  echo "while i < 64 { w = [w, w]; v = [v, v]; i = i + 1 }"
  echo "print(w == v, len(str(w)) > 0)"; } >shared_doubling.ulx
run shared_doubling 0 ""

[ "$(cat nested_ok.out)" = 1 ] || { failed=$((failed + 1)); echo "FAIL: nested_ok printed $(cat nested_ok.out)"; }
[ "$(cat else_chain.out)" = last ] || { failed=$((failed + 1)); echo "FAIL: else_chain printed $(cat else_chain.out)"; }
[ "$(cat long_string.out)" = 1000000 ] || { failed=$((failed + 1)); echo "FAIL: long_string printed $(cat long_string.out)"; }
[ "$(sed -n 1p deep_array_error.out)" = "$(repeat "array(1) [0: " 64)array(1) [...]$(repeat "]" 64)" ] &&
    [ "$(sed -n 2p deep_array_error.out)" = truefalse ] ||
    { failed=$((failed + 1)); echo "FAIL: deep_array_error printed $(head -c 100 deep_array_error.out)"; }
[ "$(cat shared_doubling.out)" = truetrue ] || { failed=$((failed + 1)); echo "FAIL: shared_doubling printed $(cat shared_doubling.out)"; }

echo "robustness: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
