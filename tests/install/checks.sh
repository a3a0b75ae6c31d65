# What the install checks share: counting, the scratch directory, and the
# checks an installed tree must pass wherever it is. Sourced by relocated.sh
# and deb_package.sh.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
unset ULEX_MODULE_PATH

# check NAME COMMAND...: the command's status decides; its output shows on failure.
check() {
    name=$1
    shift
    if "$@" >"$work/log" 2>&1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $name"
        sed 's/^/  /' "$work/log"
    fi
}

# same NAME EXPECTED COMMAND...: the command prints EXPECTED on its standard
# output, nothing on its standard error, and ends with status 0.
same() {
    name=$1 expected=$2
    shift 2
    printf '%s\n' "$expected" >"$work/want"
    "$@" >"$work/got" 2>"$work/err"
    status=$?
    if [ $status -eq 0 ] && cmp -s "$work/want" "$work/got" && [ ! -s "$work/err" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $name (status $status)"
        diff -u "$work/want" "$work/got" | sed 's/^/  /'
        sed 's/^/  stderr: /' "$work/err"
    fi
}

# Run paths of the installed binaries hold $ORIGIN-relative entries only.
relative_runpaths() {
    for f in "$@"; do
        readelf -d "$f" >"$work/dynamic" || return 1
        grep -E 'R(UN)?PATH' "$work/dynamic" | grep -v '\[\$ORIGIN[^]:]*\]' && return 1
    done
    return 0
}

# installed_tree_checks ROOT TOUR_TEST: the program under ROOT (bin/ulex) with
# its module, run from there; TOUR_TEST is the installed-tour screen test.
installed_tree_checks() {
    root=$1 tour_test=$2
    ulex=$root/bin/ulex
    check "run paths relative to \$ORIGIN" relative_runpaths \
        "$ulex" "$root/lib/libulex.so.1" "$root/lib/libvitrel_core.so" \
        "$root/lib/ulex/modules/vitrel.so" "$root/lib/ulex/modules/vitrel_ext.so" \
        "$root/lib/ulex/tape_player.so"
    check "libulex has its SONAME" sh -c "readelf -d '$root/lib/libulex.so.1' | grep -q 'SONAME.*\\[libulex.so.1\\]'"
    same "-m finds the installed modules" "vitrel 1.0.2 ($root/lib/ulex/modules/vitrel.so)
vitrel_ext 1.0.0 ($root/lib/ulex/modules/vitrel_ext.so)" "$ulex" -m
    check "--version names the module and ncurses" sh -c \
        "'$ulex' --version | grep -qx 'module vitrel 1.0.2 ($root/lib/ulex/modules/vitrel.so)' &&
         '$ulex' --version | grep -Eqx 'ncurses 6\\.[0-9]+\\.[0-9]+'"
    same "a script with the module's constants" "409 true" \
        "$ulex" -r 'print(VITREL_KEY_MOUSE, " ", defined("VITREL_A_BOLD"))'
    same "a script with the companion's constants" "256" "$ulex" -r 'print(VITREL_KEY_CODE_YES)'
    check "the module's information rows" sh -c "'$ulex' --info | grep -qx 'vitrel support => enabled'"
    printf 'print("from standard input ", VITREL_COLOR_RED)\n' >"$work/stdin.ulx"
    same "a script on standard input" "from standard input 1" sh -c "'$ulex' - <'$work/stdin.ulx'"
    check "the tour on an emulated terminal" env ULEX_PROGRAM="$ulex" \
        ULEX_TOUR="$root/share/doc/ulex/examples/tour.ulx" "$tour_test"
    check "the man page, compressed" sh -c "gzip -dc '$root/share/man/man1/ulex.1.gz' | grep -q '^\.TH ULEX 1'"
    docs=$root/share/doc/ulex
    check "the docs" test -f "$docs/README.md" -a -f "$docs/functions.md" -a \
        -f "$docs/builtins.md" -a -f "$docs/tour.svg" -a -f "$docs/copyright" -a \
        -f "$docs/examples/module/calc.c"
    check "the installed README's links lead to installed files" links_resolve "$docs"
}

# links_resolve DIR: every relative link of DIR/README.md names a file or folder in DIR.
links_resolve() {
    grep -o '](\([^)]*\))' "$1/README.md" | sed 's/^](//; s/)$//' >"$work/links"
    [ -s "$work/links" ] || { echo "no links found"; return 1; }
    while read -r link; do
        case $link in http*) continue ;; esac
        [ -e "$1/$link" ] || { echo "$link: not installed"; return 1; }
    done <"$work/links"
}
