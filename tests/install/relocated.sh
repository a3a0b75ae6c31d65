#!/bin/sh
# The installed tree, moved: `cmake --install` into a scratch prefix, the
# prefix moved elsewhere, and everything run from the new place: the program
# with its module, the tour on an emulated terminal, and the example module
# built out of tree against the installed CMake package (and once with
# pkg-config) and loaded.
# Usage: relocated.sh BUILD_DIR SOURCE_DIR INSTALLED_TOUR_TEST
build=$1 src=$2 tour_test=$3
. "$(dirname "$0")/checks.sh"

if ! cmake --install "$build" --prefix "$work/first" >"$work/log" 2>&1; then
    cat "$work/log"
    echo "install: 0 passed, 1 failed"
    exit 1
fi
mv "$work/first" "$work/moved"
prefix=$work/moved
installed_tree_checks "$prefix" "$tour_test"
check "the CMake package and ulex.pc hold no absolute path" \
    sh -c "! grep -rl -e '$work/first' -e '$build' '$prefix/lib/cmake' '$prefix/lib/pkgconfig'"

# The example module, built out of tree against the moved package.
check "the example module configures against find_package(ulex)" \
    cmake -S "$src/examples/module" -B "$work/calc" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS=-Werror
check "the example module builds" cmake --build "$work/calc"
script=$src/examples/module/calc.ulx
calc_out="hello, module
2 + 40 = 42
47 / 5 = 9 remainder 2
47 / 0 gives false, r still 2"
calc_err="$script:6: warning: calc_divmod(): cannot divide 47 by 0"
# calc_run NAME [ENV...] -- ULEX ARGS...
calc_run() {
    name=$1
    shift
    env "$@" >"$work/got" 2>"$work/err"
    if [ $? -eq 0 ] && [ "$(cat "$work/got")" = "$calc_out" ] && [ "$(cat "$work/err")" = "$calc_err" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $name"
        sed 's/^/  stdout: /' "$work/got"
        sed 's/^/  stderr: /' "$work/err"
    fi
}
calc_run "the example module with --module" "$prefix/bin/ulex" --module "$work/calc/calc.so" "$script"
calc_run "the example module through ULEX_MODULE_PATH" ULEX_MODULE_PATH="$work/calc" "$prefix/bin/ulex" "$script"
check "the example module installs beside vitrel" cmake --install "$work/calc"
calc_run "the installed example module" "$prefix/bin/ulex" "$script"

# The same source built by hand with pkg-config's flags.
check "a module built with pkg-config" sh -c \
    "cc -shared -fPIC -Werror -o '$work/calc_pc.so' '$src/examples/module/calc.c' \
        \$(PKG_CONFIG_PATH='$prefix/lib/pkgconfig' pkg-config --cflags --libs ulex)"
calc_run "the pkg-config module" "$prefix/bin/ulex" --no-default-modules --module "$work/calc_pc.so" "$script"

echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
