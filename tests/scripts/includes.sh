#!/bin/sh
# What an include refuses, as the main script is refused: a device, a file
# past 64 MiB, a path with a NUL byte; a pipe is read; includes nest to a
# fixed depth. Each refusal is one error line naming the path as written.
# Usage: includes.sh ULEX
ULEX=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/tally.sh"

# expect NAME STATUS STDOUT STDERR SCRIPT: runs SCRIPT (a file in $work) from $work.
expect() {
    (cd "$work" && "$ULEX" --no-default-modules "$5" >out 2>err </dev/null)
    got=$?
    printf '%b' "$3" >"$work/want-out"
    printf '%b' "$4" >"$work/want-err"
    if [ "$got" -eq "$2" ] && cmp -s "$work/want-out" "$work/out" &&
        cmp -s "$work/want-err" "$work/err"; then
        pass
    else
        fail "$1" "exit status $got, expected $2" "stdout: $(cat "$work/out")" \
            "stderr: $(cat "$work/err")"
    fi
}

printf 'print("a")\n' >"$work/a.ulx"
printf 'print(1)\ninclude "/dev/zero"\n' >"$work/device.ulx"
expect "a device" 1 "" 'device.ulx:2: error: cannot include "/dev/zero": not a file or a pipe\n' device.ulx
printf 'include "a.ulx\\0junk"\n' >"$work/nul.ulx"
expect "a NUL byte" 1 "" 'nul.ulx:1: error: cannot include "a.ulx\\0junk": the path holds a NUL byte\n' nul.ulx
truncate -s $((64 * 1024 * 1024 + 1)) "$work/huge.ulx"
printf 'include "huge.ulx"\n' >"$work/big.ulx"
expect "too large" 1 "" 'big.ulx:1: error: cannot include "huge.ulx": larger than 64 MiB\n' big.ulx
printf 'include "."\n' >"$work/dir.ulx"
expect "a directory" 1 "" 'dir.ulx:1: error: cannot include ".": Is a directory\n' dir.ulx
printf 'include "none.ulx"\n' >"$work/missing.ulx"
expect "missing" 1 "" 'missing.ulx:1: error: cannot include "none.ulx": No such file or directory\n' missing.ulx

mkfifo "$work/pipe.ulx"
(printf 'print("from a pipe")\n' >"$work/pipe.ulx" &)
printf 'include "pipe.ulx"\nprint("after")\n' >"$work/piped.ulx"
expect "a pipe" 0 'from a pipe\nafter\n' '' piped.ulx

# chain N: c0.ulx includes c1.ulx ... includes cN.ulx, which prints.
chain() {
    rm -f "$work"/c*.ulx
    i=0
    while [ "$i" -lt "$1" ]; do
        printf 'include "c%d.ulx"\n' $((i + 1)) >"$work/c$i.ulx"
        i=$((i + 1))
    done
    printf 'print("deepest")\n' >"$work/c$1.ulx"
}
chain 100
expect "100 nested includes" 0 'deepest\n' '' c0.ulx
chain 101
expect "101 nested includes" 1 "" 'c100.ulx:1: error: cannot include "c101.ulx": includes nest deeper than 100 files\n' c0.ulx
chain 20000
expect "20000 nested includes" 1 "" 'c100.ulx:1: error: cannot include "c101.ulx": includes nest deeper than 100 files\n' c0.ulx

summary includes
