#!/usr/bin/env bash
# The Debian package of this build as Debian's tools see it: two cpack runs make the same bytes,
# and lintian finds no error or warning in it (scripts/deb-test also builds it twice from scratch
# and installs it in a clean Debian root).
#   deb_package_test.sh CPACK BUILD_DIR
set -u
cpack=$1 build=$2
# shellcheck source=test_lib.sh
source "$(dirname "$0")/test_lib.sh"

for n in 1 2; do
  if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/$n" >"$work/cpack-$n.log" 2>&1; then
    cat "$work/cpack-$n.log"
    echo "FAIL: cpack failed"
    exit 1
  fi
  debs=("$work/$n"/pmd-board_*.deb)
  [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no package in $work/$n"; exit 1; }
done
one=$(echo "$work"/1/pmd-board_*.deb) two=$(echo "$work"/2/pmd-board_*.deb)
cmp -s "$one" "$two" ||
  fail "two cpack runs made different packages: $(diff <(dpkg-deb -c "$one") <(dpkg-deb -c "$two") | grep '^[<>]' | paste -sd' ')"

dpkg-deb -c "$one" | grep -q ' ./usr/share/doc/pmd-board/examples/lab-board.profile$' ||
  fail "the package lacks the README's example profile"
[ "$(dpkg-deb -f "$one" Recommends)" = bash-completion ] || fail "the package does not recommend bash-completion"
# The description as written, every sentence ended.
dpkg-deb -f "$one" Description | grep -q 'control device laser_dev\. pmdctl runs the same commands on$' ||
  fail "the package's description lost a sentence's end: $(dpkg-deb -f "$one" Description | head -n 4)"
dpkg-deb -I "$one" | grep -qE ' (postinst|postrm|preinst|prerm|triggers) ' &&
  fail "the package has maintainer scripts or triggers: $(dpkg-deb -I "$one" | grep -E ' (postinst|postrm|preinst|prerm|triggers) ')"

if lintian --fail-on error,warning --tag-display-limit 0 "$one" >"$work/lintian.log" 2>&1; then
  echo "lintian: no error or warning"
else
  grep -v 'running with root privileges' "$work/lintian.log"
  fail "lintian found errors or warnings in the package"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "Debian package: all checks passed"
