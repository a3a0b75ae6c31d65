#!/bin/sh
# The tape player: every command, its statuses and messages, what it writes.
# Usage: player.sh ULEX
ULEX=$1
case $ULEX in /*) ;; *) ULEX=$PWD/$ULEX ;; esac
here=$(cd "$(dirname "$0")" && pwd)
probe=$here/player/probe.ulx
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/../support/tally.sh"

# play NAME TAPE-TEXT [ULEX ARGUMENTS...]: runs the tape on the probe (or the
# arguments given); sets $status, and $work/NAME.err holds standard error.
play() {
    name=$1
    printf '%s\n' "$2" >"$work/$name.tape"
    shift 2
    [ $# -eq 0 ] && set -- "$probe"
    "$ULEX" --tape "$work/$name.tape" --out "$work/$name" "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null
    status=$?
}

# check NAME CONDITION-WORDS...: passes when the command succeeds.
check() {
    name=$1
    shift
    if "$@"; then pass; else
        fail "$name" "status $status" "stderr: $(cat "$work/$name.err" 2>/dev/null)"; fi
}

# ---- every command; both mouse encodings; a resize; snapshots -----------------
"$ULEX" --tape "$here/player/commands.tape" --out "$work/commands" "$probe" >"$work/commands.out" 2>"$work/commands.err" </dev/null
status=$?
check commands test "$status" -eq 0
check "commands: the snapshot's text" grep -qx 'codes 27 91 77 32 40 37 27 91 77 35 40 37' "$work/commands/first.txt"
check "commands: the new size" grep -qx 'size 70x22' "$work/commands/first.txt"
check "commands: 22 rows, trailing blanks cut" test "$(wc -l <"$work/commands/first.txt")" -eq 22 -a \
    -z "$(grep ' $' "$work/commands/first.txt")"
check "commands: the same screen gives the same picture" cmp -s "$work/commands/first.svg" "$work/commands/again.svg"
svg=$work/commands/first.svg
check "svg: size of 70x22 cells" grep -q 'width="646" height="412"' "$svg"
check "svg: bold" grep -q 'font-weight="bold">bold</text>' "$svg"
check "svg: underline" grep -q 'text-decoration="underline"> under</text>' "$svg"
# Reverse: default white on black becomes a white cell with black text.
check "svg: reverse" grep -q 'fill="#000000">rev</text>' "$svg"
check "svg: red on blue" grep -q 'fill="#0000ee"/>' "$svg"
check "svg: red on blue text" grep -q 'fill="#cd0000">pair1</text>' "$svg"
check "svg: 256-colour indexes 196 on 22" grep -q 'fill="#005f00"/>' "$svg"
check "svg: 256-colour text" grep -q 'fill="#ff0000">pair2</text>' "$svg"
check "svg: markup escaped" grep -q '&lt;&amp;&gt;</text>' "$svg"
# The cursor at row 6, column 3 as a block: a light cell.
check "svg: cursor" grep -q '<rect x="35" y="116" width="9" height="18" fill="#e5e5e5"/>' "$svg"
check "commands: nothing on standard error" test ! -s "$work/commands.err"

# A symlink planted at a snapshot's name is replaced, never written through.
mkdir "$work/planted"
echo victim >"$work/victim"
ln -s "$work/victim" "$work/planted/shot.txt"
printf 'wait "probe ready"\nsnapshot shot\nkey q\n' >"$work/planted.tape"
"$ULEX" --tape "$work/planted.tape" --out "$work/planted" "$probe" >/dev/null 2>"$work/planted.err" </dev/null
status=$?
check "a planted symlink: the run" test "$status" -eq 0
check "a planted symlink: its target untouched" test "$(cat "$work/victim")" = victim
check "a planted symlink: a file in its place" test -f "$work/planted/shot.txt" -a ! -L "$work/planted/shot.txt"
check "a planted symlink: the snapshot" grep -q '^probe ready' "$work/planted/shot.txt"
check "a planted symlink: no file left aside" test "$(ls -A "$work/planted" | wc -l)" -eq 2

# The script keeps the user's ESCDELAY; a wait finds text at the end of the last row.
printf 'size 20x3\nwait "delay 25\\n"\nkey q\n' >"$work/last-row.tape"
ESCDELAY=25 "$ULEX" --tape "$work/last-row.tape" -r 'vitrel_init(); vitrel_mvaddstr(2, 0, "delay " .. getenv("ESCDELAY")); vitrel_getch(); vitrel_end()' >/dev/null 2>"$work/last-row.err" </dev/null
status=$?
check "ESCDELAY and the last row" test "$status" -eq 0

# The player and its terminal emulator are loaded for a tape, and only then.
LD_DEBUG=files "$ULEX" -r 'print("plain")' >/dev/null 2>"$work/plain.libs" </dev/null
check "a plain run loads no libvterm" test -s "$work/plain.libs" -a -z "$(grep -e libvterm -e tape_player "$work/plain.libs")"
LD_DEBUG=files "$ULEX" --tape "$work/planted.tape" --out "$work/planted" "$probe" >/dev/null 2>"$work/tape.libs" </dev/null
check "a tape loads the player" grep -q 'file=libvterm.so.0 .*needed by .*/tape_player.so' "$work/tape.libs"

# A program without its player library says so, and runs nothing.
mkdir -p "$work/tree/bin" "$work/tree/lib"
cp "$ULEX" "$work/tree/bin/ulex"
ln -s "$(dirname "$ULEX")/../lib/libulex.so.1" "$work/tree/lib/libulex.so.1"
"$work/tree/bin/ulex" --no-default-modules --tape "$work/planted.tape" -r 'print("ran")' >"$work/no-player.out" 2>"$work/no-player.err" </dev/null
status=$?
check "no player library: status 1" test "$status" -eq 1 -a ! -s "$work/no-player.out"
check "no player library: the message" grep -qF "ulex: cannot load the tape player $work/tree/lib/ulex/tape_player.so: " "$work/no-player.err"

# ---- failures: status 1, the tape's file and line, the screen -----------------
play wait-timeout 'wait "probe ready"
wait "never there" 300ms'
check "failing wait: status 1" test "$status" -eq 1
check "failing wait: message" grep -qF "ulex: $work/wait-timeout.tape:2: wait \"never there\": not on the screen after 300 ms" "$work/wait-timeout.err"
check "failing wait: the screen" grep -q '^   0|probe ready 0 *|$' "$work/wait-timeout.err"
play script-error 'wait "ready"' -r 'print(1 / 0)'
check "the script's error after the failure" grep -q -- "-:1: error: " "$work/script-error.err"

play expect-missing 'wait "probe ready"
# a comment, then a blank line

expect "nowhere"'
check "failing expect: status 1 and message" test "$status" -eq 1
check "failing expect: message" grep -qF "$work/expect-missing.tape:4: expect \"nowhere\": not on the screen" "$work/expect-missing.err"

play ended-early 'wait "probe ready"
key q
wait "after the end"'
check "wait after the end: status 1" test "$status" -eq 1
check "wait after the end: message" grep -qF ':3: wait "after the end": the script exited with code 0 and the text is not on the screen' "$work/ended-early.err"

play key-after-end 'wait "probe ready"
key e
sleep 300ms
key Enter'
check "key after the end: status 1" test "$status" -eq 1
check "key after the end: message" grep -qF ':4: key Enter: the script has ended (it exited with code 3)' "$work/key-after-end.err"

play no-mouse 'wait "r"
click 1 1' -r 'vitrel_init(); vitrel_noecho(); vitrel_addstr("r"); vitrel_getch(); vitrel_end()'
check "click without mouse reports: status 1" test "$status" -eq 1
check "click without mouse reports: message" grep -qF ':2: click 1 1: the script has not turned mouse reports on' "$work/no-mouse.err"

play click-outside 'size 20x5
wait "probe"
click 20 0'
check "click outside the screen" grep -qF ':3: click 20 0: outside the 20x5 screen' "$work/click-outside.err"

# ---- the script's own status --------------------------------------------------
play exit-code 'wait "probe ready"
key e'
check "the script's exit code" test "$status" -eq 3
# Ctrl-\ raises SIGQUIT, which neither ulex nor curses catches; the script leaves no core.
ulimit -c 0
play killed 'wait "probe ready"
type "\x1c"'
check "killed by SIGQUIT: the player dies by it too" test "$status" -eq 131
play after-end 'wait "probe ready"
key q
wait "probe done"
snapshot end'
check "a snapshot after the end: the normal screen" grep -qx 'probe done' "$work/after-end/end.txt"

play diagnostics 'wait "probe ready 0"
key w
wait "probe ready 1"
key q'
check "diagnostics after the run" grep -qx "$probe:28: warning: vitrel_addstr(): expects exactly 1 argument, 0 given" "$work/diagnostics.err"
check "diagnostics: status 0" test "$status" -eq 0

play still-running 'wait "probe ready"'
check "a script still running after the tape: status 1" test "$status" -eq 1
check "a script still running: message" grep -qF "$work/still-running.tape: the script was still running 5000 ms after the tape's last command" "$work/still-running.err"

# ---- tapes that cannot be read: status 2, nothing run ----------------------------
bad() {
    play "bad-$1" "$2"
    if [ "$status" -eq 2 ] && grep -qF "ulex: $work/bad-$1.tape:$3" "$work/bad-$1.err" &&
        [ ! -e "$work/bad-$1" ]; then pass; else
        fail "bad tape: $1" "status $status" "stderr: $(cat "$work/bad-$1.err")"; fi
}
bad command 'wait "x"
jump 3' '2: unknown command jump'
bad size-late 'wait "x"
size 80x24' '2: size comes once, before every other command'
bad size-form 'size 80' '1: size: 80 is not a size such as 80x24 (1 to 1000 each)'
bad size-zero 'size 0x24' '1: size: 0x24 is not a size'
bad size-count 'size' '1: size takes COLSxROWS'
bad quote 'type "open' '1: text without its closing quote'
bad escape 'type "\q"' '1: unknown escape \q in text'
bad time 'wait "x" 5' '1: wait: timeout 5 is not a time'
bad sleep 'sleep 2h' '1: sleep: 2h is not a time'
bad key 'key Hyper' '1: unknown key Hyper'
bad function-key 'key F13' '1: unknown key F13'
bad button 'click 1 1 side' '1: click: unknown button side (left, middle, right, wheel-up or wheel-down)'
bad position 'click -1 2' '1: click: the column and row are numbers from 0'
bad resize 'resize 80x' '1: resize: 80x is not a size'
bad snapshot 'snapshot ../escape' '1: snapshot: name ../escape may hold only'
bad snapshot-dot 'snapshot .hidden' '1: snapshot: name .hidden may hold only'
bad empty-wait 'wait ""' '1: wait needs text to look for'
bad unquoted 'expect word' '1: expect takes "TEXT" (the text in double quotes)'
"$ULEX" --tape "$work/none.tape" "$probe" >/dev/null 2>"$work/none.err" </dev/null
status=$?
if [ "$status" -eq 2 ] && grep -qF "cannot read the tape $work/none.tape" "$work/none.err"; then pass; else
    fail "unreadable tape" "status $status" "$(cat "$work/none.err")"; fi
head -c 1100000 /dev/zero | tr '\0' '#' >"$work/long.tape"
"$ULEX" --tape "$work/long.tape" "$probe" >/dev/null 2>"$work/long.err" </dev/null
status=$?
if [ "$status" -eq 2 ] && grep -qF "cannot read the tape $work/long.tape: larger than 1 MiB" "$work/long.err"; then pass; else
    fail "an over-long tape" "status $status" "$(cat "$work/long.err")"; fi
"$ULEX" --tape x.tape -m >/dev/null 2>"$work/mode.err" </dev/null
status=$?
if [ "$status" -eq 2 ] && grep -qF "ulex: --tape needs a script to run" "$work/mode.err"; then pass; else
    fail "--tape without a script" "status $status" "$(cat "$work/mode.err")"; fi

"$ULEX" --out "$work/x" "$probe" >/dev/null 2>"$work/out.err" </dev/null
status=$?
if [ "$status" -eq 2 ] && grep -qF "ulex: --out goes with --tape" "$work/out.err"; then pass; else
    fail "--out without --tape" "status $status" "$(cat "$work/out.err")"; fi
# Without --out the snapshots go to the working directory.
mkdir "$work/here"
printf 'wait "probe ready"\nsnapshot here\nkey q\n' >"$work/here.tape"
(cd "$work/here" && "$ULEX" --tape "$work/here.tape" "$probe" >/dev/null 2>&1 </dev/null)
status=$?
check "snapshots in the working directory" test "$status" -eq 0 -a -s "$work/here/here.txt" -a -s "$work/here/here.svg"

summary player
