#!/bin/sh
# The system built-ins on temporary files, pipes and child processes: files
# as handles, directories and paths, processes, standard input, the
# environment and sleeping. Each case runs code with `ulex -r` in a fresh
# directory and checks its standard output and diagnostics.
# Usage: system.sh ULEX
ULEX=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/tally.sh"

# check INPUT EXPECTED-OUT EXPECTED-ERR CODE: INPUT is standard input's bytes
# (printf %b); the code runs in a directory of its own.
check() {
    rm -rf "$work/files" && mkdir "$work/files"
    printf '%b' "$1" >"$work/in"
    printf '%b' "$2" >"$work/expected.out"
    printf '%b' "$3" >"$work/expected.err"
    # Standard input is a pipe when PIPE is set, else the file.
    if [ -n "$PIPE" ]; then
        cat "$work/in" | (cd "$work/files" && "$ULEX" --no-default-modules -r "$4" >"$work/out" 2>"$work/err")
    else
        (cd "$work/files" && "$ULEX" --no-default-modules -r "$4" <"$work/in" >"$work/out" 2>"$work/err")
    fi
    if cmp -s "$work/expected.out" "$work/out" && cmp -s "$work/expected.err" "$work/err"; then
        pass
    else
        fail "$4" "$(diff -u --text "$work/expected.out" "$work/out")" \
            "$(diff -u --text "$work/expected.err" "$work/err")"
    fi
}

# ---- files as handles ----------------------------------------------------------
check '' 'resource(1, file) resource\n16\nstring(5) "line1"\nstring(3) "lin"\nint(9)\nint(14)\nstring(2) "st"\nstring(0) ""\nnull\ntrue\n' '' \
    'let f = open("a", "w"); print(str(f), " ", kind(f)); print(write(f, "line1\nline2\nrest")); close(f)
f = open("a", "r"); dump(read_line(f)); dump(read(f, 3)); dump(tell(f)); dump(seek(f, -2, "end"))
dump(read(f, 100)); dump(read(f, 100)); dump(read_line(f)); print(close(f))'
# Each mode as C has it; a read after a write on one handle sees what was written.
check '' 'string(6) "onetwo"\nstring(5) "XYcde"\nstring(3) "new"\nstring(9) "abcabcabc"\n' '' \
    'write_file("a", "one"); let f = open("a", "a"); write(f, "two"); close(f); dump(read_file("a"))
write_file("b", "abcde"); f = open("b", "r+"); read(f, 1); seek(f, 0); write(f, "XY"); seek(f, 0); dump(read(f, 9)); close(f)
f = open("c", "w+"); write(f, "new"); seek(f, 0); dump(read(f, 10)); close(f)
f = open("d", "a+"); write(f, "abc"); write(f, "abc"); seek(f, 0); write(f, "abc"); seek(f, 0); dump(read(f, 20))'
# Released when nothing holds it, and at the end of the run: the buffer is written.
check '' 'string(7) "dropped"\n' '' \
    'let f = open("a", "w"); write(f, "dropped"); f = null; dump(read_file("a")); let g = open("b", "w"); write(g, "at the end")'
check '' 'string(10) "at the end"\n' '' 'let g = open("b", "w"); write(g, "at the end"); run(["true"])
g = null; dump(read_file("b"))'
# Offsets past 4 GiB.
check '' 'int(10737418240)\nint(10737418235)\nstring(5) "tail\n"\n' '' \
    'let f = open("big", "w"); seek(f, 10737418235); write(f, "tail\n"); close(f)
f = open("big", "r"); dump(seek(f, 0, "end")); dump(seek(f, -5, "end")); dump(read(f, 5)); remove_file("big")'
# Standard input, on a pipe: shared with read_line(); no seek.
PIPE=1 check 'one\ntwo\nthree\n' 'false Illegal seek\nfalse Illegal seek\nstring(3) "one"\nstring(3) "two"\nstring(6) "three\n"\nstring(0) ""\ntrue\n' '' \
    'let f = open("-", "r"); print(seek(f, 0), " ", last_error()); print(tell(f), " ", last_error())
dump(read_line(f)); dump(read_line()); dump(read(f, 100)); dump(read(f, 100)); print(close(f))'
# What the world refuses: false and the reason, quietly.
check '' 'false No such file or directory\nfalse Is a directory\nfalse Is a directory\n' '' \
    'print(open("missing", "r"), " ", last_error()); print(open(".", "w"), " ", last_error())
print(open(".", "r"), " ", last_error())'
# Misuse: a warning, and null (false for a handle already closed).
check '' 'null\nnull\nnull\nnull\nnull\nnull\nbool(false)\nbool(false)\nbool(false)\nnull\n' \
    "-:2: warning: open(): expects argument 2 to be a mode r, w, a, r+, w+ or a+, 'rw' given
-:2: warning: open(): expects mode r for standard input, 'w' given
-:3: warning: read(): expects a count of bytes from 0 to 67108864, -1 given
-:3: warning: read(): expects a count of bytes from 0 to 67108864, 4611686018427387904 given
-:4: warning: seek(): expects an offset from the start of 0 or more, -1 given
-:4: warning: seek(): expects argument 3 to be 'set', 'cur' or 'end', 'top' given
-:5: warning: close(): expects argument 1 to be an open file, a closed one given
-:5: warning: read(): expects argument 1 to be an open file, a closed one given
-:5: warning: write(): expects argument 1 to be an open file, a closed one given
-:6: warning: open(): expects argument 1 to be a path without NUL bytes, string holding one given
" \
    'let f = open("a", "w")
dump(open("a", "rw")); dump(open("-", "w"))
dump(read(f, -1)); dump(read(f, 1 << 62))
dump(seek(f, -1)); dump(seek(f, 0, "top"))
close(f); dump(close(f)); dump(read(f, 1)); dump(write(f, "x"))
dump(open("a\0b", "r"))'
# Opened and dropped without close: no descriptor stays open.
check '' 'true\n' '' \
    'write_file("x", "1"); let before = len(list_dir("/proc/self/fd")); let i = 0
while i < 100000 { let f = open("x", "r"); i += 1 }
print(len(list_dir("/proc/self/fd")) == before)'

# ---- directories and paths -------------------------------------------------------
mkfifo_case='run(["mkfifo", "p"]); run(["ln", "-s", "nowhere", "l"]); run(["ln", "-s", "a", "la"])'
check '' '.hidden,B,a,b,e\narray(0) []\nfalse No such file or directory\n' '' \
    'write_file("b", ""); write_file("a", ""); write_file("B", ""); write_file(".hidden", "")
mkdir("e"); print(join(list_dir("."), ","))
dump(list_dir("e")); print(list_dir("none"), " ", last_error())'
check '' 'file 5 420\ndir\nfifo\nlink\nfile 5\ndevice\nfalse No such file or directory\n' '' \
    'write_file("a", "12345"); run(["chmod", "644", "a"]); mkdir("d"); '"$mkfifo_case"'
let s = stat("a"); print(s["kind"], " ", s["size"], " ", s["mode"]); print(stat("d")["kind"])
print(stat("p")["kind"]); print(stat("l")["kind"]); s = stat("la"); print(s["kind"], " ", s["size"])
print(stat("/dev/zero")["kind"]); print(stat("none"), " ", last_error())'
check '' 'true\nfalse No such file or directory\ntrue false File exists\ntrue\nfalse\ntrue\nfalse Is a directory\ntrue\n' '' \
    'write_file("a", ""); print(exists("a")); print(exists("none"), " ", last_error())
print(mkdir("d"), " ", mkdir("d"), " ", last_error()); print(rename("a", "d/b")); print(exists("a"))
print(remove_file("d/b")); print(remove_file("d"), " ", last_error()); print(cwd() == getenv("PWD"))'

# ---- processes ---------------------------------------------------------------------
check '' 'true\nfalse pid 0 would signal a process group or every process, not one process\nfalse pid -1 would signal a process group or every process, not one process\nfalse No such process\ntrue\nnull\n' \
    "-:4: warning: kill(): expects a signal name (TERM, KILL, HUP, INT, STOP, CONT, USR1, USR2) or number, 'BOGUS' given\n" \
    'print(run(["sh", "-c", "echo $PPID"])["out"] == str(getpid()) .. "\n")
print(kill(0, "TERM"), " ", last_error()); print(kill(-1, "KILL"), " ", last_error())
print(kill(2147483647, 0), " ", last_error()); print(kill(getpid(), "CONT"))
dump(kill(getpid(), "BOGUS"))'
# No shell: an argument is a word, never code.
check '' 'array(3) ["status": int(0), "out": string(12) "$(id); ls *\n", "err": string(0) ""]\narray(3) ["status": int(3), "out": string(5) "input", "err": string(4) "err\n"]\n137\nfalse no-such-program: No such file or directory\n0\n' '' \
    'dump(run(["echo", "$(id);", "ls", "*"])); dump(run(["sh", "-c", "cat; echo err >&2; exit 3"], "input"))
print(run(["sh", "-c", "kill -9 $$"])["status"]); print(run(["no-such-program"]), " ", last_error())
print(len(run(["cat"])["out"]))'
# Much in and much out on both pipes at once: no deadlock.
check '' '4000000 2000000\n' '' \
    'let r = run(["sh", "-c", "cat; head -c 2000000 /dev/zero >&2"], repeat("abcd", 1000000))
print(len(r["out"]), " ", len(r["err"]))'
check '' 'false output larger than 256 MiB\n' '' \
    'print(run(["head", "-c", "300000000", "/dev/zero"]), " ", last_error())'
check '' 'null\nnull\nnull\n' \
    "-:1: warning: run(): expects argument 1 to name a program, empty array given
-:1: warning: run(): expects an array of strings, integer element given
-:1: warning: run(): expects an array of strings without NUL bytes, one holding one given
" 'dump(run([])); dump(run(["echo", 1])); dump(run(["echo", "a\0b"]))'

# ---- standard input, the environment, the system's facts -----------------------------
check 'piped\n' 'string(5) "piped"\ntrue\nstring(4) "file"\nnull\nfalse No such file or directory\nfalse Is a directory\n' '' \
    'dump(read_line()); write_file("in", "file\n"); print(reopen_input("in")); dump(read_line()); dump(read_line())
print(reopen_input("/nonexistent"), " ", last_error()); print(reopen_input("."), " ", last_error())'
check '' 'true\nstring(8) "a value\n"\ntrue\nnull\nstring(1) "\n"\n' \
    "-:3: warning: setenv(): expects argument 1 to be a name without \"=\", one holding it given\n" \
    'print(setenv("SYSTEM_TEST", "a value")); dump(run(["sh", "-c", "echo $SYSTEM_TEST"])["out"])
print(unsetenv("SYSTEM_TEST")); dump(getenv("SYSTEM_TEST"))
dump(run(["sh", "-c", "echo $SYSTEM_TEST"])["out"]); setenv("A=B", "1")'
check '' 'clock_ticks int\npage_size int\ncpus int\nhostname string\nuser string\ntrue\n' '' \
    'let s = system(); for k, v in s { print(k, " ", kind(v)) }; print(s["cpus"] >= 1 and s["page_size"] >= 4096)'
check '' 'true\nnull\n' "-:2: warning: sleep(): expects a number of seconds from 0 to 1000000000, -1 given\n" \
    'let t = clock(); sleep(0.05); sleep(0); print(clock() - t >= 0.05)
dump(sleep(-1))'

# Standard input closed: the file opened becomes it.
printf 'closed\n' >"$work/in2"
(cd "$work" && "$ULEX" --no-default-modules -r 'print(reopen_input("in2"), " ", read_line())' <&- >"$work/out" 2>&1)
if [ "$(cat "$work/out")" = "true closed" ]; then pass; else
    fail "reopen_input with standard input closed" "$(cat "$work/out")"; fi

# This program's own standard streams closed: the child's are its pipes all the same.
(cd "$work" && "$ULEX" --no-default-modules -r 'let r = run(["sh", "-c", "cat; echo e >&2"], "in")
write_file("closed.out", r["out"] .. r["err"])' <&- >&- 2>&-)
if [ "$(cat "$work/closed.out")" = "ine" ]; then pass; else
    fail "run with standard streams closed" "$(cat "$work/closed.out")"; fi

# ---- stop signals end a wait: sleep, and run with its child --------------------------
start=$(date +%s)
"$ULEX" --no-default-modules -r 'sleep(30)' >/dev/null 2>"$work/err" &
pid=$!
sleep 0.2
kill -TERM $pid
wait $pid
got=$?
if [ "$got" -eq 143 ] && [ $(($(date +%s) - start)) -lt 10 ]; then pass; else
    fail "sleep stopped by SIGTERM" "exit status $got after $(($(date +%s) - start)) s"; fi

# SIGTERM: a shell starts a background job with SIGINT ignored.
(cd "$work" && exec "$ULEX" --no-default-modules -r 'run(["sh", "-c", "echo $$ >child; exec sleep 30"])') \
    >/dev/null 2>"$work/err" &
pid=$!
i=0
while [ ! -s "$work/child" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
kill -TERM $pid
wait $pid
got=$?
child=$(cat "$work/child")
if [ "$got" -eq 143 ] && ! kill -0 "$child" 2>/dev/null; then pass; else
    fail "run stopped by SIGTERM" "exit status $got, child $child still there: $(kill -0 "$child" 2>&1 && echo yes)"; fi

summary system
