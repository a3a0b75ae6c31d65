#!/bin/sh
# The Debian package: made by `cpack -G DEB` from a build, its dependencies
# read back (ncursesw and panelw come in libncursesw6), resolved by apt
# without installing anything, and the package unpacked with `dpkg -x` into a
# scratch directory, where its program runs with its module.
# Usage: deb_package.sh BUILD_DIR INSTALLED_TOUR_TEST
build=$1 tour_test=$2
. "$(dirname "$0")/checks.sh"

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/log" 2>&1; then
    cat "$work/log"
    echo "deb: 0 passed, 1 failed"
    exit 1
fi
deb=$(ls "$work"/package/ulex_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libncursesw6 libtinfo6 libvterm0; do
    check "the package depends on $package" sh -c "echo '$depends' | grep -Eq '(^|, )$package( |,|\$)'"
done
check "no package depends on libulex, which it carries" sh -c "! echo '$depends' | grep -q ulex"
check "apt resolves the package's dependencies" apt-get install -s -qq "$deb"

check "the man page is compressed in the package" sh -c "dpkg-deb -c '$deb' | grep -q ' ./usr/share/man/man1/ulex.1.gz\$'"
check "the package has its copyright file" sh -c "dpkg-deb -c '$deb' | grep -q ' ./usr/share/doc/ulex/copyright\$'"

dpkg -x "$deb" "$work/root"
installed_tree_checks "$work/root/usr" "$tour_test"

echo "deb: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
