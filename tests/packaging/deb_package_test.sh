#!/usr/bin/env bash
# The Debian packages of this build as Debian's tools see them: two cpack runs make the same
# bytes, and lintian finds no error or warning in any (scripts/deb-test also builds pmd-board twice
# from scratch and installs it in a clean Debian root, scripts/dkms-test the DKMS package).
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
done
# One cpack run makes every package: pmd-board and the DKMS packages of the modules' sources.
mapfile -t debs < <(cd "$work/1" && ls -- *.deb)
for name in pmd-board pmd-dkms pmd-virtual-board-dkms; do
  [[ " ${debs[*]} " == *" ${name}_"* ]] || fail "cpack made no $name package (it made: ${debs[*]})"
done
for deb in "${debs[@]}"; do
  one=$work/1/$deb two=$work/2/$deb
  cmp -s "$one" "$two" ||
    fail "two cpack runs made different $deb: $(diff <(dpkg-deb -c "$one") <(dpkg-deb -c "$two") | grep '^[<>]' | paste -sd' ')"
  if lintian --fail-on error,warning --tag-display-limit 0 "$one" >"$work/lintian.log" 2>&1; then
    echo "lintian $deb: no error or warning"
  else
    grep -v 'running with root privileges' "$work/lintian.log"
    fail "lintian found errors or warnings in $deb"
  fi
done

board=$(echo "$work"/1/pmd-board_*.deb)
dpkg-deb -c "$board" | grep -q ' ./usr/share/doc/pmd-board/examples/lab-board.profile$' ||
  fail "the package lacks the README's example profile"
[ "$(dpkg-deb -f "$board" Recommends)" = bash-completion ] || fail "the package does not recommend bash-completion"
# The description as written, every sentence ended.
dpkg-deb -f "$board" Description | grep -q 'control device laser_dev\. pmdctl runs the same commands on$' ||
  fail "the package's description lost a sentence's end: $(dpkg-deb -f "$board" Description | head -n 4)"
dpkg-deb -I "$board" | grep -qE ' (postinst|postrm|preinst|prerm|triggers) ' &&
  fail "the package has maintainer scripts or triggers: $(dpkg-deb -I "$board" | grep -E ' (postinst|postrm|preinst|prerm|triggers) ')"

# A DKMS package: architecture-independent sources, for DKMS, whose scripts add, build and remove
# the modules.
for dkms in "$work"/1/*-dkms_*.deb; do
  name=$(dpkg-deb -f "$dkms" Package)
  [ "$(dpkg-deb -f "$dkms" Architecture)" = all ] || fail "$name is not Architecture: all"
  [[ $(dpkg-deb -f "$dkms" Depends) == *"dkms ("* ]] || fail "$name does not depend on dkms: $(dpkg-deb -f "$dkms" Depends)"
  rm -rf "$work/control"
  dpkg-deb -e "$dkms" "$work/control"
  for script in postinst prerm; do
    [ -x "$work/control/$script" ] || { fail "$name has no executable $script"; continue; }
    sh -n "$work/control/$script" || fail "$name's $script is no shell script"
  done
  grep -q '/usr/lib/dkms/common.postinst ' "$work/control/postinst" 2>/dev/null || fail "$name's postinst does not hand the modules to DKMS"
  grep -q 'dkms remove ' "$work/control/prerm" 2>/dev/null || fail "$name's prerm does not remove the modules"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "Debian packages: all checks passed (${debs[*]})"
