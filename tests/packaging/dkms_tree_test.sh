#!/usr/bin/env bash
# Each DKMS package of this build as DKMS builds it, without DKMS: the package's /usr/src tree
# copied where DKMS copies it ($dkms_tree/NAME/VERSION/build), its dkms.conf read as DKMS reads
# it (a shell file, with DKMS's variables set), its MAKE[0] and CLEAN run against a kernel's
# headers, and every BUILT_MODULE it names made where it says, carrying the package's version;
# and every module folder the tree holds named in its dkms.conf. (scripts/dkms-test installs the
# packages with DKMS itself in a clean Debian root.)
#   dkms_tree_test.sh CPACK BUILD_DIR SOURCE_DIR
set -u
cpack=$1 build=$2 source=$3
# shellcheck source=test_lib.sh
source "$(dirname "$0")/test_lib.sh"
# shellcheck source=kernel_headers.sh
source "$(dirname "$0")/kernel_headers.sh"
version=$(cat "$source/VERSION")

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack failed"
  exit 1
fi
shopt -s nullglob
debs=("$work/packages"/*-dkms_*.deb)
[ ${#debs[@]} -gt 0 ] || { echo "FAIL: cpack made no DKMS package"; exit 1; }

for deb in "${debs[@]}"; do
  package=$(dpkg-deb -f "$deb" Package)
  rm -rf "$work/x"
  dpkg-deb -x "$deb" "$work/x"
  trees=("$work/x/usr/src"/*-"$version")
  [ ${#trees[@]} -eq 1 ] || { fail "$package: not one tree in /usr/src: ${trees[*]}"; continue; }
  (
    set -u
    unset PACKAGE_NAME PACKAGE_VERSION MAKE CLEAN BUILT_MODULE_NAME BUILT_MODULE_LOCATION
    # What DKMS defines before it reads the file.
    kernel_source_dir=$kdir
    kernelver=$(sed -n 's/^#define UTS_RELEASE "\(.*\)"$/\1/p' "$kdir/include/generated/utsrelease.h")
    arch=$(uname -m)
    dkms_tree=$work/dkms
    # shellcheck source=/dev/null
    source "${trees[0]}/dkms.conf"
    [ "${trees[0]##*/}" = "$PACKAGE_NAME-$PACKAGE_VERSION" ] ||
      { echo "FAIL: $package: its tree ${trees[0]##*/} is not $PACKAGE_NAME-$PACKAGE_VERSION"; exit 1; }
    dir=$dkms_tree/$PACKAGE_NAME/$PACKAGE_VERSION/build
    mkdir -p "$dir"
    cp -a "${trees[0]}/." "$dir/"
    (cd "$dir" && eval "${CLEAN}") >"$work/$package-clean.log" 2>&1 ||
      { cat "$work/$package-clean.log"; echo "FAIL: $package: CLEAN failed"; exit 1; }
    (cd "$dir" && eval "${MAKE[0]} -j2") >"$work/$package-make.log" 2>&1 ||
      { tail -n 40 "$work/$package-make.log"; echo "FAIL: $package: MAKE[0] failed"; exit 1; }
    bad=0
    for i in "${!BUILT_MODULE_NAME[@]}"; do
      ko=$dir/${BUILT_MODULE_LOCATION[$i]}${BUILT_MODULE_NAME[$i]}.ko
      if [ ! -f "$ko" ]; then
        echo "FAIL: $package: no ${BUILT_MODULE_LOCATION[$i]}${BUILT_MODULE_NAME[$i]}.ko"
        bad=1
      elif [ "$(modinfo -F version "$ko")" != "$version" ]; then
        echo "FAIL: $package: ${BUILT_MODULE_NAME[$i]}.ko's version is '$(modinfo -F version "$ko")'"
        bad=1
      fi
    done
    # Every module the tree's build made is one DKMS installs.
    while read -r built; do
      name=$(basename "$built" .ko)
      name=${name%.o}
      [[ " ${BUILT_MODULE_NAME[*]} " == *" $name "* ]] || { echo "FAIL: $package: $name built, but not in dkms.conf"; bad=1; }
    done <"$(sed -n 's/.* M=\([^ ]*\).*/\1/p' <<<"${MAKE[0]}")/modules.order"
    [ "$bad" -eq 0 ] && echo "$package: $PACKAGE_NAME $PACKAGE_VERSION builds ${BUILT_MODULE_NAME[*]} as dkms.conf says"
    exit "$bad"
  ) || failures=$((failures + 1))
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "DKMS trees: all checks passed (kernel headers $kdir)"
