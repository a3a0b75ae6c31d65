#!/bin/sh
# What an include refuses, as the main script is refused: a device, a file
# past 64 MiB, a path with a NUL byte; a pipe is read; includes nest to a
# fixed depth. Each refusal is one error line naming the path as written.
# Usage: includes.sh ULEX
ULEX=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/tally.sh"
# The scripts are in $work and run from there, so that their names are short.
cd "$work" || exit 1
nl='
'

# refused NAME PATH REASON: a script that includes PATH on its line 2 stops there.
refused() {
    printf 'print(1)\ninclude "%s"\n' "$2" >refused.ulx
    expect "$1" 1 "" "refused.ulx:2: error: cannot include \"$2\": $3$nl" \
        -- --no-default-modules refused.ulx
}
printf 'print("a")\n' >a.ulx
truncate -s $((64 * 1024 * 1024 + 1)) huge.ulx
refused "a device" /dev/zero "not a file or a pipe"
refused "a NUL byte" 'a.ulx\0junk' "the path holds a NUL byte"
refused "too large" huge.ulx "larger than 64 MiB"
refused "a directory" . "Is a directory"
refused "missing" none.ulx "No such file or directory"

mkfifo pipe.ulx
(printf 'print("from a pipe")\n' >pipe.ulx &)
printf 'include "pipe.ulx"\nprint("after")\n' >piped.ulx
expect "a pipe" 0 "from a pipe${nl}after$nl" "" -- --no-default-modules piped.ulx
# A program with an error is read again; the pipe's bytes are those read the first time.
mkfifo bad_pipe.ulx
(printf 'let = 1\n' >bad_pipe.ulx &)
printf 'include "bad_pipe.ulx"\nfn f() {}\n' >bad_piped.ulx
expect "a pipe read again" 1 "" "bad_pipe.ulx:1:5: error: expected a variable name, found '='$nl" \
    -- --no-default-modules bad_piped.ulx

# chain N: c0.ulx includes c1.ulx ... includes cN.ulx, which prints.
chain() {
    rm -f c*.ulx
    i=0
    while [ "$i" -lt "$1" ]; do
        printf 'include "c%d.ulx"\n' $((i + 1)) >"c$i.ulx"
        i=$((i + 1))
    done
    printf 'print("deepest")\n' >"c$1.ulx"
}
deeper="c100.ulx:1: error: cannot include \"c101.ulx\": includes nest deeper than 100 files$nl"
chain 100
expect "100 nested includes" 0 "deepest$nl" "" -- --no-default-modules c0.ulx
chain 101
expect "101 nested includes" 1 "" "$deeper" -- --no-default-modules c0.ulx
chain 20000
expect "20000 nested includes" 1 "" "$deeper" -- --no-default-modules c0.ulx

summary includes
