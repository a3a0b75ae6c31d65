#!/bin/sh
# The ulex program's options, exit statuses, module discovery and signal
# handling. Usage: cli.sh ULEX [PROBE_MODULE]
ULEX=$1
PROBE=$2
# Module discovery reads it; each case that wants it sets it.
unset ULEX_MODULE_PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
usage='usage: ulex [--log FILE] [--module FILE]... [--no-default-modules] [--bytecode] [--tape TAPE] [--out DIR] (FILE [ARGS...] | - [ARGS...] | -r CODE [ARGS...] | --check FILE | -m | --info | --version)'

. "$(dirname "$0")/../support/tally.sh"

nl='
'
# ---- usage errors: status 2 and the usage line --------------------------------
expect "no script" 2 "" "ulex: no script given$nl$usage$nl" --
expect "unknown option" 2 "" "ulex: unknown option --bogus$nl$usage$nl" -- --bogus x.ulx
expect "-r without code" 2 "" "ulex: -r needs a value$nl$usage$nl" -- -r
expect "--log without file" 2 "" "ulex: --log needs a value$nl$usage$nl" -- --log
expect "--module without file" 2 "" "ulex: --module needs a value$nl$usage$nl" -- --module
expect "two modes" 2 "" "ulex: --info cannot be combined with another mode$nl$usage$nl" -- -m --info
expect "a mode, then -- and a script" 2 "" "ulex: -- cannot be combined with another mode$nl$usage$nl" -- -m -- x.ulx
expect "-m with an argument" 2 "" "ulex: unexpected argument extra$nl$usage$nl" -- -m extra
expect "--version with an argument" 2 "" "ulex: unexpected argument extra$nl$usage$nl" -- --version extra
expect "--version and -m" 2 "" "ulex: -m cannot be combined with another mode$nl$usage$nl" -- --version -m

# ---- help: the usage and the options on standard output, status 0 ----------------
for option in --help -h; do
    "$ULEX" --no-default-modules -m $option x.ulx >"$work/out" 2>"$work/err" </dev/null
    got=$?
    if [ "$got" -eq 0 ] && [ "$(head -n 1 "$work/out")" = "$usage" ] &&
        grep -q -- "--log FILE" "$work/out" && [ ! -s "$work/err" ]; then pass; else
        fail "$option" "exit status $got" "stdout: $(cat "$work/out")" "stderr: $(cat "$work/err")"; fi
done

# ---- the locale: characters and dates follow it, numbers keep their decimal point ----
mkdir -p "$work/locales"
if localedef -i de_DE -f UTF-8 "$work/locales/de_DE.UTF-8" >/dev/null 2>&1; then
    LOCPATH=$work/locales LC_ALL=de_DE.UTF-8 "$ULEX" --no-default-modules \
        -r 'print(format("%.2f", 1.5), " ", 2.5, " ", date("%A", 0))' >"$work/out" 2>"$work/err" </dev/null
    if [ "$(cat "$work/out")" = "1.50 2.5 Donnerstag" ] && [ ! -s "$work/err" ]; then pass; else
        fail "numbers in a German locale" "stdout: $(cat "$work/out")" "stderr: $(cat "$work/err")"; fi
fi

# ---- --check: compile errors reported, nothing run ---------------------------------
printf 'print("ran")\n' >"$work/fine.ulx"
printf 'print("ran")\nfn f() {}\nfn f() {}\n' >"$work/twice.ulx"
printf 'include "twice.ulx"\nprint("ran")\n' >"$work/includes.ulx"
printf 'print("ran"\n' >"$work/unclosed.ulx"
expect "--check of a sound script" 0 "" "" -- --no-default-modules --check "$work/fine.ulx"
expect "--check of a compile error" 1 "" "$work/twice.ulx:3: error: function 'f' is already defined on line 2$nl" \
    -- --no-default-modules --check "$work/twice.ulx"
expect "--check of an included file's error" 1 "" "$work/twice.ulx:3: error: function 'f' is already defined on line 2$nl" \
    -- --no-default-modules --check "$work/includes.ulx"
printf 'print("ran")\nvitrel_refrsh()\nfn g(a) {}\ng()\n' >"$work/calls.ulx"
expect "--check of every bad call" 1 "" "$work/calls.ulx:2: error: unknown function 'vitrel_refrsh': no module is loaded (ulex -m tells where it looked)$nl$work/calls.ulx:4: error: g(): expects exactly 1 argument, 0 given$nl" \
    -- --no-default-modules --check "$work/calls.ulx"
expect "--check of a syntax error" 1 "" "$work/unclosed.ulx:2:1: error: expected ',' or ')', found end of file$nl" \
    -- --no-default-modules --check "$work/unclosed.ulx"
expect "--check with script arguments" 2 "" "ulex: unexpected argument extra$nl$usage$nl" \
    -- --check "$work/fine.ulx" extra
expect "--check without a file" 2 "" "ulex: --check needs a value$nl$usage$nl" -- --check
expect "--check and another mode" 2 "" "ulex: --check cannot be combined with another mode$nl$usage$nl" -- -m --check "$work/fine.ulx"
# The modules are loaded: a clash with a module function is found.
printf 'fn vitrel_init() {}\n' >"$work/clash.ulx"
"$ULEX" --check "$work/clash.ulx" >"$work/out" 2>"$work/err" </dev/null
got=$?
if [ "$got" -eq 1 ] && grep -q "clash.ulx:1: error: .*vitrel_init" "$work/err" && [ ! -s "$work/out" ]; then pass; else
    fail "--check with the modules" "exit status $got" "stderr: $(cat "$work/err")"; fi

# ---- scripts, arguments and exit statuses ---------------------------------------
expect "unreadable script" 1 "" "ulex: cannot read $work/none.ulx: No such file or directory$nl" \
    -- --no-default-modules "$work/none.ulx"
printf 'print(len(ARGV), " ", ARGV[0], " ", ARGV[1])\n' >"$work/args.ulx"
expect "script arguments" 0 "2 -r --info$nl" "" -- --no-default-modules "$work/args.ulx" -r --info
expect "-r arguments" 0 "2 a b c$nl" "" -- --no-default-modules -r 'print(len(ARGV), " ", ARGV[0], " ", ARGV[1] .. " c")' a b
expect "script after --" 0 "2 x y$nl" "" -- --no-default-modules -- "$work/args.ulx" x y

# ---- the script on standard input ----------------------------------------------
input="$work/args.ulx" expect "- with arguments" 0 "2 a b$nl" "" -- --no-default-modules - a b
printf 'print("first")\nprint(x)\n' >"$work/stdin.ulx"
input="$work/stdin.ulx" expect "- names its errors -" 1 "first$nl" "-:2: error: unknown name 'x'$nl" \
    -- --no-default-modules -
printf 'print((1)\n' >"$work/stdin.ulx"
input="$work/stdin.ulx" expect "- with a syntax error" 1 "" \
    "-:2:1: error: expected ',' or ')', found end of file$nl" -- --no-default-modules -
expect "- on empty input" 0 "" "" -- --no-default-modules -
for code in 0 7 255; do
    expect "exit($code)" "$code" "" "" -- --no-default-modules -r "exit($code); print(1)"
done
expect "exit(256)" 0 "" "" -- --no-default-modules -r 'exit(256)'
expect "exit(-1)" 255 "" "" -- --no-default-modules -r 'exit(-1)'
expect "exit()" 0 "" "" -- --no-default-modules -r 'exit()'
expect "exit inside a function" 4 "in$nl" "" -- --no-default-modules -r 'fn f() { print("in"); exit(4) }
f()
print("after")'
expect "normal end" 0 "done$nl" "" -- --no-default-modules -r 'print("done")'
expect "error status" 1 "before$nl" "-:2: error: unknown name 'x'$nl" -- --no-default-modules -r 'print("before")
print(x)
print("after")'

# ---- --log: diagnostics go to the file, not to standard error ---------------------
expect "--log runtime" 1 "out$nl" "" -- --no-default-modules --log "$work/log" -r 'print("out"); 1 / 0'
if [ "$(cat "$work/log")" = "-:1: error: division by zero" ]; then pass; else
    fail "--log runtime file" "log: $(cat "$work/log")"; fi
expect "--log syntax" 1 "" "" -- --no-default-modules --log "$work/log" -r '(('
if [ "$(cat "$work/log")" = "-:1:3: error: expected an expression, found end of file" ]; then pass; else
    fail "--log syntax file" "log: $(cat "$work/log")"; fi
expect "--log unwritable" 1 "" "ulex: cannot open log file $work/no/log: No such file or directory$nl" \
    -- --no-default-modules --log "$work/no/log" -r '1'

# ---- modules ---------------------------------------------------------------------
expect "-m with no module" 0 "no module loaded: --no-default-modules and no --module given$nl" "" \
    -- --no-default-modules -m
"$ULEX" --no-default-modules --module "$work/missing.so" -r 'print("ran")' >"$work/out" 2>"$work/err"
got=$?
if [ "$got" -eq 1 ] && [ ! -s "$work/out" ] && grep -q "^ulex: .*$work/missing.so" "$work/err"; then pass; else
    fail "missing module refused" "exit status $got" "stdout: $(cat "$work/out")" "stderr: $(cat "$work/err")"; fi

# The version listing: the program, the host API, the modules, curses.
expect_version() {
    name=$1 modules=$2 curses=$3
    shift 3
    "${program:-$ULEX}" "$@" --version >"$work/out" 2>"$work/err" </dev/null
    got=$?
    if [ "$got" -eq 0 ] && [ ! -s "$work/err" ] &&
        sed -n 1p "$work/out" | grep -Eqx 'ulex [0-9]+\.[0-9]+\.[0-9]+' &&
        [ "$(sed -n 2p "$work/out")" = "host API 20151012 (build API20151012,TS,GNU64)" ] &&
        [ "$(sed '1,2d;$d' "$work/out")" = "$modules" ] &&
        tail -n 1 "$work/out" | grep -Eqx "$curses"; then pass; else
        fail "$name" "exit status $got" "stdout: $(cat "$work/out")" "stderr: $(cat "$work/err")"; fi
}
expect_version "--version without modules" "no module loaded" "curses: none loaded" --no-default-modules
# The build tree has the installed layout: the program finds vitrel and its
# companion beside it.
modules_dir=$(cd "$(dirname "$ULEX")/../lib/ulex/modules" && pwd)
both="vitrel 1.0.2 ($modules_dir/vitrel.so)${nl}vitrel_ext 1.0.0 ($modules_dir/vitrel_ext.so)"
expect_version "--version with vitrel" "module vitrel 1.0.2 ($modules_dir/vitrel.so)
module vitrel_ext 1.0.0 ($modules_dir/vitrel_ext.so)" 'ncurses 6\.[0-9]+\.[0-9]+'
expect "-m finds vitrel beside the program" 0 "$both$nl" "" -- -m
# The companion given first still starts after vitrel; alone it refuses,
# naming vitrel, and its functions are not there.
expect "the companion starts after vitrel" 0 "256$nl" "" -- --no-default-modules \
    --module "$modules_dir/vitrel_ext.so" --module "$modules_dir/vitrel.so" -r 'print(VITREL_KEY_CODE_YES)'
expect "the companion without vitrel" 0 \
    "vitrel_ext 1.0.0 ($modules_dir/vitrel_ext.so), did not start$nl" \
    "warning: vitrel_ext needs the module vitrel, which is not loaded: vitrel_ext's functions are not available$nl" \
    -- --no-default-modules --module "$modules_dir/vitrel_ext.so" -m
expect "the companion's functions left out without vitrel" 1 "" \
    "warning: vitrel_ext needs the module vitrel, which is not loaded: vitrel_ext's functions are not available${nl}-:1: error: unknown function 'vitrel_chgat'$nl" \
    -- --no-default-modules --module "$modules_dir/vitrel_ext.so" -r 'vitrel_chgat(1, 0, 0)'

# A copy of the program with its library and no module directory: it finds
# modules only through --module and ULEX_MODULE_PATH, and says where it looked.
tree=$work/tree
mkdir -p "$tree/bin" "$tree/lib" "$work/empty"
cp "$ULEX" "$tree/bin/ulex" && cp "$(dirname "$ULEX")/../lib/libulex.so.1" "$tree/lib/"
program=$tree/bin/ulex expect "-m, nothing found" 0 "no module loaded; looked in:
  $tree/lib/ulex/modules (the installation's): not a readable directory
  (ULEX_MODULE_PATH is not set)$nl" "" -- -m
ULEX_MODULE_PATH="$work/none::$work/empty" program=$tree/bin/ulex expect "-m, ULEX_MODULE_PATH searched" 0 \
    "no module loaded; looked in:
  $work/none (ULEX_MODULE_PATH): not a readable directory
  $work/empty (ULEX_MODULE_PATH): no *.so file
  $tree/lib/ulex/modules (the installation's): not a readable directory$nl" "" -- -m
program=$tree/bin/ulex expect "vitrel call without the module" 1 "" \
    "-:1: error: unknown function 'vitrel_init': no module is loaded (ulex -m tells where it looked)$nl" \
    -- -r 'vitrel_init()'

if [ -n "$PROBE" ]; then
    expect "-m with a module" 0 "probe 0.1 ($PROBE)$nl" "" -- --no-default-modules --module "$PROBE" -m
    expect_version "--version with a module" "module probe 0.1 ($PROBE)" "curses: none loaded" \
        --no-default-modules --module "$PROBE"
    # A bare file name is the file in the working directory, not a library search.
    mkdir "$work/here" && cp "$PROBE" "$work/here/copy.so"
    (cd "$work/here" && "$ULEX" --no-default-modules --module copy.so -m) >"$work/out" 2>"$work/err"
    if [ $? -eq 0 ] && [ "$(cat "$work/out")" = "probe 0.1 (./copy.so)" ]; then pass; else
        fail "--module with a bare file name" "stdout: $(cat "$work/out")" "stderr: $(cat "$work/err")"; fi
    "$ULEX" --no-default-modules --module "$PROBE" --info >"$work/out" 2>"$work/err"
    if [ $? -eq 0 ] && grep -qx "probe support => enabled" "$work/out"; then pass; else
        fail "--info with a module" "stdout: $(cat "$work/out")" "stderr: $(cat "$work/err")"; fi

    # ULEX_MODULE_PATH: its modules load and run; the first file of a name
    # wins, a --module file's name included; --no-default-modules skips it.
    mkdir "$work/mods1" "$work/mods2"
    cp "$PROBE" "$work/mods1/probe.so" && cp "$PROBE" "$work/mods2/probe.so"
    ULEX_MODULE_PATH="$work/mods1" program=$tree/bin/ulex expect "ULEX_MODULE_PATH module runs" 0 \
        "5$nl" "" -- -r 'print(probe_parse_l("5"))'
    ULEX_MODULE_PATH="$work/mods2:$work/mods1" program=$tree/bin/ulex expect "first directory wins" 0 \
        "probe 0.1 ($work/mods2/probe.so)$nl" "" -- -m
    ULEX_MODULE_PATH="$work/mods1" program=$tree/bin/ulex expect "--module comes first" 0 \
        "probe 0.1 ($work/mods2/probe.so)$nl" "" -- --module "$work/mods2/probe.so" -m
    ULEX_MODULE_PATH="$work/mods1" program=$tree/bin/ulex expect "--no-default-modules skips the path" 0 \
        "no module loaded: --no-default-modules and no --module given$nl" "" -- --no-default-modules -m
    # Only regular files named NAME.so are modules, a link to one followed.
    mkdir -p "$work/mods3/adir.so" && : >"$work/mods3/.so" && : >"$work/mods3/notes.txt"
    ln -s "$PROBE" "$work/mods3/zlink.so"
    ULEX_MODULE_PATH="$work/mods3" program=$tree/bin/ulex expect "a link and no directory" 0 \
        "probe 0.1 ($work/mods3/zlink.so)$nl" "" -- -m
    # Two files of one module under different names: the second is refused.
    cp "$PROBE" "$work/mods1/other.so"
    ULEX_MODULE_PATH="$work/mods1" program=$tree/bin/ulex expect "one module under two names" 1 "" \
        "ulex: $work/mods1/probe.so: module probe is already loaded$nl" -- -m
fi

# ---- stop signals: "interrupted", then death by the signal; an inherited ignore stays --
printf 'print("ready")\nwhile true {}\n' >"$work/loop.ulx"
# start_loop [trap ...]: runs loop.ulx in the background, once it has said "ready".
start_loop() {
    "$@" "$ULEX" --no-default-modules "$work/loop.ulx" >"$work/out" 2>"$work/err" </dev/null &
    pid=$!
    tries=0
    while [ "$(cat "$work/out")" != "ready" ] && [ $tries -lt 200 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
}
for sig in TERM:15 HUP:1; do
    number=${sig#*:} sig=${sig%:*}
    start_loop
    kill -$sig $pid
    wait $pid
    got=$?
    if [ "$got" -eq $((128 + number)) ] &&
        [ "$(cat "$work/err")" = "$work/loop.ulx:2: error: interrupted" ]; then
        pass
    else
        fail "SIG$sig" "exit status $got" "stderr: $(cat "$work/err")"
    fi
done
# stopped_on_line_2 NAME LINE-2: SIGTERM while line 2 of the script runs stops
# it there, with "interrupted" named at that line, whatever line 2 is.
stopped_on_line_2() {
    printf 'print("ready")\n%s\nprint("after")\n' "$2" >"$work/loop.ulx"
    start_loop
    kill -TERM $pid
    wait $pid
    got=$?
    if [ "$got" -eq 143 ] && [ "$(cat "$work/out")" = "ready" ] &&
        [ "$(cat "$work/err")" = "$work/loop.ulx:2: error: interrupted" ]; then
        pass
    else
        fail "SIGTERM in $1" "exit status $got" "stderr: $(cat "$work/err")"
    fi
}
# A stop signal is no error a try catches.
stopped_on_line_2 "a try" 'try { while true {} } catch e { print("caught") }'
# A signal that ends a built-in's wait names the line of that call, not the next.
stopped_on_line_2 "sleep()" 'sleep(50)'
printf 'print("ready")\nwhile true {}\n' >"$work/loop.ulx"
# A background job of a shell without job control starts with SIGINT ignored,
# as nohup starts its command with SIGHUP ignored: the script runs on.
for sig in INT HUP; do
    if [ $sig = HUP ]; then start_loop nohup; else start_loop; fi
    kill -$sig $pid
    sleep 0.3
    if kill -0 $pid 2>/dev/null; then still=yes; else still=no; fi
    kill -TERM $pid
    wait $pid
    got=$?
    if [ $still = yes ] && [ "$got" -eq 143 ]; then pass; else
        fail "ignored SIG$sig" "running after SIG$sig: $still, exit status $got" \
            "stderr: $(cat "$work/err")"; fi
done

# ---- the script read: not a device, bounded; out of memory is one error line -------
expect "a device" 1 "" "ulex: cannot read /dev/zero: not a file or a pipe$nl" \
    -- --no-default-modules /dev/zero
expect "a directory" 1 "" "ulex: cannot read $work: Is a directory$nl" -- --no-default-modules "$work"
head -c $((64 * 1024 * 1024 + 1)) /dev/zero | tr '\0' ';' >"$work/huge.ulx"
expect "too large" 1 "" "ulex: cannot read $work/huge.ulx: larger than 64 MiB$nl" \
    -- --no-default-modules "$work/huge.ulx"
head -c $((64 * 1024 * 1024 + 1)) /dev/zero | tr '\0' ';' | "$ULEX" --no-default-modules /dev/stdin \
    >"$work/out" 2>"$work/err"
got=$?
if [ "$got" -eq 1 ] && [ "$(cat "$work/err")" = "ulex: cannot read /dev/stdin: larger than 64 MiB" ]; then
    pass; else fail "too large through a pipe" "exit status $got" "stderr: $(cat "$work/err")"; fi
printf '\177ELF\2\1\1\0\0\0' >"$work/binary.ulx"
expect "not text" 1 "" "$work/binary.ulx:1:1: error: unexpected character '\\x7F'$nl" \
    -- --no-default-modules "$work/binary.ulx"
# Under a memory limit (not with the sanitizers, which reserve far more address space).
awk 'BEGIN { for (i = 0; i < 3000000; i++) print "print(1)" }' >"$work/many.ulx"
if ! ldd "$ULEX" | grep -q -e libasan -e libubsan; then
    (ulimit -v 400000; "$ULEX" --no-default-modules "$work/many.ulx" >/dev/null 2>"$work/err")
    got=$?
    if [ "$got" -eq 1 ] && grep -qx "ulex: out of memory \(parsing\|compiling\) $work/many.ulx" "$work/err" &&
        [ "$(wc -l <"$work/err")" -eq 1 ]; then pass; else
        fail "out of memory" "exit status $got" "stderr: $(head -c 300 "$work/err")"; fi
    # Thrown by the engine library as its string or array grows, caught by the program's machine:
    # each has its own copy of the C++ runtime.
    printf 'let s = "xxxxxxxx"\nwhile true { s = s .. s }\n' >"$work/string.ulx"
    printf 'let a = []\nlet i = 0\nwhile true { a[i] = i; i = i + 1 }\n' >"$work/array.ulx"
    for case in string:2 array:3; do
        file=$work/${case%:*}.ulx
        (ulimit -v 400000; "$ULEX" --no-default-modules "$file" >/dev/null 2>"$work/err")
        got=$?
        if [ "$got" -eq 1 ] && [ "$(cat "$work/err")" = "$file:${case#*:}: error: out of memory" ]; then
            pass; else fail "out of memory in a growing ${case%:*}" "exit status $got" \
                "stderr: $(head -c 300 "$work/err")"; fi
    done
fi

# ---- a run with the default modules loads no libstdc++.so: each binary carries its own ----
# (The sanitizer builds keep the shared library.)
if ! ldd "$ULEX" | grep -q -e libasan -e libubsan -e libtsan; then
    LD_DEBUG=files "$ULEX" -r 'print("plain")' >/dev/null 2>"$work/libs" </dev/null
    if grep -q 'file=.*/vitrel_ext.so ' "$work/libs" && ! grep -q 'libstdc++' "$work/libs"; then
        pass; else fail "no libstdc++.so loaded" "$(grep 'file=' "$work/libs" | head -20)"; fi
fi

# ---- one warning repeated without end: 500 shown, the rest counted in one line -------
"$ULEX" -r 'let i = 0
while i < 2000 { vitrel_refresh(); vitrel_getch(); i = i + 1 }
vitrel_move()
print("done")' >"$work/out" 2>"$work/err"
got=$?
guard="You must initialize vitrel via vitrel_init(), before calling any vitrel functions."
if [ "$got" -eq 0 ] && [ "$(cat "$work/out")" = done ] && [ "$(wc -l <"$work/err")" -eq 502 ] &&
    [ "$(grep -c "^-:2: warning: vitrel_.*(): $guard\$" "$work/err")" -eq 500 ] &&
    [ "$(sed -n 501p "$work/err")" = "ulex: 3500 more of the same warning dropped" ] &&
    sed -n 502p "$work/err" | grep -q "^-:3: warning: vitrel_move(): expects exactly 2 arguments"; then
    pass; else fail "repeated warning" "exit status $got" "stderr: $(tail -n 3 "$work/err")"; fi
# A run of repeats that lasts to the end is counted at the end; an error ends it too.
"$ULEX" -r 'let i = 0
while i < 600 { vitrel_refresh(); i = i + 1 }' >"$work/out" 2>"$work/err"
if [ "$(wc -l <"$work/err")" -eq 501 ] &&
    [ "$(tail -n 1 "$work/err")" = "ulex: 100 more of the same warning dropped" ]; then
    pass; else fail "repeated warning to the end" "stderr: $(tail -n 2 "$work/err")"; fi
"$ULEX" -r 'let i = 0
while i < 600 { vitrel_refresh(); i = i + 1 }
print(1 / 0)' >"$work/out" 2>"$work/err"
if [ "$(wc -l <"$work/err")" -eq 502 ] &&
    [ "$(sed -n 501p "$work/err")" = "ulex: 100 more of the same warning dropped" ] &&
    [ "$(sed -n 502p "$work/err")" = "-:3: error: division by zero" ]; then
    pass; else fail "repeated warning, then an error" "stderr: $(tail -n 2 "$work/err")"; fi

# ---- a log that cannot be written: said once on stderr, and the status says so ------
expect "--log /dev/full" 1 "x$nl" "ulex: cannot write log file /dev/full: No space left on device$nl" \
    -- --log /dev/full -r 'print("x"); vitrel_refresh()'
expect "--log /dev/full, exit code kept" 3 "" \
    "ulex: cannot write log file /dev/full: No space left on device$nl" \
    -- --log /dev/full -r 'vitrel_refresh(); exit(3)'

summary cli
