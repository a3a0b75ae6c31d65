#!/bin/sh
# The input and output built-ins on temporary files, standard input and the
# environment: each case runs code with `ulex -r` (the file is then "-") in a
# fresh directory, and checks its standard output and its diagnostics.
# Usage: io.sh ULEX
ULEX=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
export IO_TEST_VALUE="a value=1"
unset IO_TEST_UNSET
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# check INPUT EXPECTED-OUT EXPECTED-ERR CODE: INPUT is standard input's bytes.
check() {
    printf '%b' "$1" >"$work/in"
    printf '%b' "$2" >"$work/expected.out"
    printf '%b' "$3" >"$work/expected.err"
    (cd "$work/files" && "$ULEX" --no-default-modules -r "$4" <"$work/in" >"$work/out" 2>"$work/err")
    if cmp -s "$work/expected.out" "$work/out" && cmp -s "$work/expected.err" "$work/err"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $4"
        diff -u --text "$work/expected.out" "$work/out" | sed 's/^/  /'
        diff -u "$work/expected.err" "$work/err" | sed 's/^/  /'
    fi
}
mkdir "$work/files"

# ---- files -----------------------------------------------------------------
check '' 'true\nstring(6) "a\0b\nc\n"\n' '' \
    'print(write_file("f", "a\0b\nc\n")); dump(read_file("f"))'
# Lines cut by the ends of reads (64 KiB a read): a line of 200,000 bytes, lines
# on each side of the first boundary, a last line without its newline that
# spans one. Each line must come back whole, in order.
check '' '5 true\n' '' \
    'let long = repeat("x", 200000)
let near = repeat("y", 65533)
let text = "a\n" .. near .. "\n" .. "bc\n" .. long .. "\n" .. repeat("z", 70000)
write_file("cut", text)
let lines = read_lines("cut")
print(len(lines), " ", join(lines, "\n") == text)'
check '' 'array(3) [0: string(3) "one", 1: string(0) "", 2: string(5) "three"]\narray(2) [0: string(1) "x", 1: string(2) "y\r"]\narray(0) []\narray(1) [0: string(0) ""]\n' '' \
    'write_file("a", "one\n\nthree\n"); dump(read_lines("a"))
write_file("b", "x\ny\r"); dump(read_lines("b"))
write_file("c", ""); dump(read_lines("c"))
write_file("d", "\n"); dump(read_lines("d"))'
check '' 'string(3) "new"\n' '' \
    'write_file("g", "old text"); write_file("g", "new"); dump(read_file("g"))'
# What the world refuses is quiet: false, and last_error() says why until the next system built-in.
check '' 'false No such file or directory\nfalse Is a directory\nfalse No such file or directory\nfalse not a file or a pipe\ntrue []\n' '' \
    'print(read_file("missing"), " ", last_error())
print(read_lines("."), " ", last_error())
print(write_file("no/such/dir", "x"), " ", last_error())
print(read_file("/dev/zero"), " ", last_error())
print(write_file("ok", "x"), " [", last_error(), "]")'
check '' 'null\nnull\nnull\n' \
    "-:1: warning: read_file(): expects argument 1 to be a path without NUL bytes, string holding one given\n-:2: warning: write_file(): expects argument 2 to be a string, integer given\n-:3: warning: read_lines(): expects argument 1 to be a string, array given\n" \
    'print(read_file("f\0g"))
print(write_file("f", 5))
print(read_lines([]))'

# ---- standard input ----------------------------------------------------------
check 'one\ntwo\n\nlast' 'string(3) "one"\nstring(3) "two"\nstring(0) ""\nstring(4) "last"\nnull\nnull\n' '' \
    'let i = 0; while i < 6 { dump(read_line()); i = i + 1 }'
check 'a\0b\r\n' 'string(4) "a\0b\r"\nnull\n' '' 'dump(read_line()); dump(read_line())'
check '' 'null\n' '' 'dump(read_line())'
check 'x\n' 'null\n' '-:1: warning: read_line(): expects argument 1 to be a file, integer given\n' 'dump(read_line(1))'

check 'x\ny\n' 'array(2) [0: string(1) "x", 1: string(1) "y"]\nstring(0) ""\n' '' 'dump(read_lines("-")); dump(read_file("-"))'

# ---- standard error and the environment ----------------------------------------
check '' 'out 1\nout 2\n' 'err 1 2.5 true\n' 'print("out 1"); eprint("err ", 1, " ", 2.5, " ", true); print("out 2")'
check '' 'string(9) "a value=1"\nnull\nnull\n' "-:3: warning: getenv(): expects argument 1 to be a string, integer given\n" \
    'dump(getenv("IO_TEST_VALUE"))
dump(getenv("IO_TEST_UNSET"))
dump(getenv(1))'

# ---- print to a file or a pipe: in blocks, and all of it out, in order -------------
# outcome NAME: the last command's status is the case's result.
outcome() {
    if [ $? -eq 0 ]; then passed=$((passed + 1)); else
        failed=$((failed + 1))
        echo "FAIL: $1"
    fi
}
lines='let i = 0; while i < 10000 { print("line ", i); i += 1 }'
if command -v strace >/dev/null 2>&1; then
    strace -f -e trace=write -o "$work/trace" "$ULEX" --no-default-modules -r "$lines" | wc -c >"$work/bytes"
    writes=$(grep -c 'write(1,' "$work/trace")
    [ "$(cat "$work/bytes")" -eq 98890 ] && [ "$writes" -le $((98890 / 4096 + 1)) ]
    outcome "print to a pipe in blocks of 4 KiB: $writes writes"
fi
"$ULEX" --no-default-modules -r 'print("a"); substr(1); print("c"); print(1 + [])' >"$work/both" 2>&1
printf 'a\n-:1: warning: substr(): expects at least 2 arguments, 1 given\nc\n-:1: error: cannot apply %s to integer and array\n' "'+'" |
    cmp -s - "$work/both"
outcome "print and diagnostics in one file keep their order"
"$ULEX" --no-default-modules -r "$lines; exit(3)" >"$work/exit"
[ $? -eq 3 ] && [ "$(wc -c <"$work/exit")" -eq 98890 ]
outcome "print written at exit()"
"$ULEX" --no-default-modules -r 'print("before the signal"); sleep(30)' >"$work/signal" &
pid=$!
sleep 0.2
kill -TERM $pid
wait $pid
[ $? -eq 143 ] && [ "$(cat "$work/signal")" = "before the signal" ]
outcome "print written when a stop signal ends the run"
# The module writes the screen straight to the same file: a line printed
# before vitrel_init comes before the screen, one after vitrel_end after it.
TERM=xterm-256color "$ULEX" -r 'print("before"); vitrel_init(); vitrel_addstr("drawn"); vitrel_refresh()
vitrel_end(); print("after")' >"$work/screen" 2>&1
[ "$(head -n 1 "$work/screen")" = before ] && grep -q drawn "$work/screen" &&
    [ "$(tail -c 6 "$work/screen")" = after ] && [ "$(grep -c after "$work/screen")" -eq 1 ]
outcome "print and the screen in one file keep their order"

echo "io: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
