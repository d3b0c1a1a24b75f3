#!/usr/bin/env bash
# The modules as a user builds them from a checkout, with the kernel's own entry for modules
# outside its tree, against a kernel's headers:
#   make -C KDIR M=CHECKOUT/kernel/linux modules, modules_install, clean
# each module built and carrying its version, description, licence and aliases, and the same when
# built again in the same tree, and the virtual board's with its own entry (M=.../virtual_board); installed under
# extra/ or updates/, where depmod's index lists what each needs; clean leaving no object behind.
# And a kernel that cannot carry the driver refused in one line (no I2C core, no modules, another
# compiler), on a copy of the headers with the configuration changed.
#   kbuild_entry_test.sh SOURCE_DIR
set -u
source=$1
# shellcheck source=test_lib.sh
source "$(dirname "$0")/test_lib.sh"
# shellcheck source=kernel_headers.sh
source "$(dirname "$0")/kernel_headers.sh"
version=$(cat "$source/VERSION")

# The checkout's files (git's view, where there is one: a build in place leaves objects beside
# the sources), copied so that the build writes nowhere in the source tree.
checkout=$work/checkout
mkdir -p "$checkout"
if git -C "$source" rev-parse --show-toplevel >/dev/null 2>&1; then
  git -C "$source" ls-files -z --cached --others --exclude-standard | (cd "$source" && xargs -0 cp --parents -t "$checkout")
else
  cp -a "$source/." "$checkout/"
fi
m=$checkout/kernel/linux
kmake() { make -C "$kdir" M="$m" -j2 "$@"; }

if ! kmake modules >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log"
  echo "FAIL: make -C $kdir M=.../kernel/linux modules failed"
  exit 1
fi
mapfile -t modules < <(sed -e "s|^$m/||" -e 's/\.o$/.ko/' "$m/modules.order")
folders=$(cd "$m" && ls -d */Kbuild | wc -l)
[ ${#modules[@]} -ge "$folders" ] || fail "${#modules[@]} module(s) built from $folders module folders: ${modules[*]}"
for ko in "${modules[@]}"; do
  name=$(basename "$ko" .ko)
  [ -f "$m/$ko" ] || { fail "no $ko"; continue; }
  [ "$(modinfo -F version "$m/$ko")" = "$version" ] || fail "$name's version is '$(modinfo -F version "$m/$ko")', not $version"
  [ "$(modinfo -F license "$m/$ko")" = GPL ] || fail "$name's licence is '$(modinfo -F license "$m/$ko")'"
  [ -n "$(modinfo -F description "$m/$ko")" ] || fail "$name has no description"
done
[ "$(modinfo -F alias "$m/pmd_dev/pmd_dev.ko")" = "char-major-239-*" ] ||
  fail "pmd_dev's aliases are '$(modinfo -F alias "$m/pmd_dev/pmd_dev.ko")', not its device's major"
# The board support binds the PMD a firmware node or a board file names: udev and modprobe find it
# by the client's modalias, i2c: or of:.
bsp_aliases=$(modinfo -F alias "$m/pmd_bsp/pmd_bsp.ko" | paste -sd' ')
[[ " $bsp_aliases" == *" i2c:"* && " $bsp_aliases" == *" of:"* ]] ||
  fail "pmd_bsp's aliases are '$bsp_aliases', not an I2C device's and a device-tree node's"
# Built again in the same tree (where the first build left its files, modpost's .mod.c beside
# the sources among them), the modules are what they were.
for ko in "${modules[@]}"; do modinfo "$m/$ko"; done >"$work/modinfo-1"
kmake modules >"$work/build-2.log" 2>&1 || { tail -n 20 "$work/build-2.log"; fail "make modules failed the second time"; }
for ko in "${modules[@]}"; do modinfo "$m/$ko"; done >"$work/modinfo-2"
diff "$work/modinfo-1" "$work/modinfo-2" >"$work/modinfo.diff" ||
  fail "a second build made other modules: $(grep '^[<>]' "$work/modinfo.diff" | head -n 4 | paste -sd' ')"

# The virtual board's own entry, apart (its board-support exports export the names pmd_bsp does):
# its modules described the same way.
v=$m/virtual_board
if make -C "$kdir" M="$v" -j2 modules >"$work/build-virtual-board.log" 2>&1; then
  mapfile -t board < <(sed -e "s|^$v/||" -e 's/\.o$/.ko/' "$v/modules.order")
  [ ${#board[@]} -gt 0 ] || fail "the virtual board's entry built no module"
  for ko in "${board[@]}"; do
    [ "$(modinfo -F version "$v/$ko")" = "$version" ] || fail "$(basename "$ko" .ko)'s version is '$(modinfo -F version "$v/$ko")'"
    [ "$(modinfo -F license "$v/$ko")" = GPL ] || fail "$(basename "$ko" .ko)'s licence is '$(modinfo -F license "$v/$ko")'"
  done
else
  tail -n 40 "$work/build-virtual-board.log"
  fail "make -C $kdir M=.../kernel/linux/virtual_board modules failed"
fi

# As modules_install puts them, and depmod's index of them: each module's line lists every module
# it depends on, which modprobe loads first.
release=$(sed -n 's/^#define UTS_RELEASE "\(.*\)"$/\1/p' "$kdir/include/generated/utsrelease.h")
if kmake INSTALL_MOD_PATH="$work/root" modules_install >"$work/install.log" 2>&1 &&
  depmod -b "$work/root" "$release" >>"$work/install.log" 2>&1; then
  tree=$work/root/lib/modules/$release
  for ko in "${modules[@]}"; do
    name=$(basename "$ko" .ko)
    line=$(grep -E "^(extra|updates)/[^:]*/$name\.ko[.a-z]*:" "$tree/modules.dep") ||
      { fail "$name is not installed under extra/ or updates/ ($(cd "$tree" && find . -name "$name.ko*"))"; continue; }
    for needed in $(modinfo -F depends "$m/$ko" | tr ',' ' '); do
      [[ $line == *"/$needed.ko"* ]] || fail "depmod's index lacks $needed for $name: '$line'"
    done
  done
else
  cat "$work/install.log"
  fail "modules_install or depmod failed"
fi

kmake clean >"$work/clean.log" 2>&1 || { cat "$work/clean.log"; fail "make clean failed"; }
make -C "$kdir" M="$v" clean >>"$work/clean.log" 2>&1 || { cat "$work/clean.log"; fail "make clean of the virtual board failed"; }
left=$(find "$m" \( -name '*.o' -o -name '*.ko' -o -name '*.mod' -o -name '*.mod.c' -o -name '.*.cmd' -o -name '*.syms' \) -print)
[ -z "$left" ] || fail "make clean left: $left"
left=$(find "$m" -type d -empty -print)
[ -z "$left" ] || fail "make clean left empty folders: $left"

# The refusals, each one line of the build's output: on a copy of the headers whose configuration
# lacks what the driver needs (Debian's headers lead to the kbuild tree by relative links, which
# the copy gets as absolute ones), and with another compiler than the kernel's.
refusal() { # what expected-pattern make-args...
  local what=$1 pattern=$2 out lines
  shift 2
  local status=0
  out=$("$@" 2>&1) || status=$?
  lines=$(grep -cE "$pattern" <<<"$out")
  if [ "$status" -eq 0 ] || [ "$lines" -ne 1 ]; then
    fail "$what: not refused (status $status) in one line matching '$pattern':"
    tail -n 8 <<<"$out" | sed 's/^/  | /'
  else
    echo "$what: $(grep -E "$pattern" <<<"$out" | sed 's/^[^*]*\*\*\* //')"
  fi
}
headers_without() { # option: a copy of the headers whose configuration lacks it
  local copy=$work/headers-without-$1 link
  rm -rf "$copy"
  cp -a "$kdir/." "$copy"
  for link in "$copy"/scripts "$copy"/tools; do
    [ -L "$link" ] && ln -sfn "$(readlink -f "$kdir/$(basename "$link")")" "$link"
  done
  sed -i "/^$1=/d" "$copy/include/config/auto.conf"
  echo "$copy"
}
refusal "no I2C core" 'has no I2C core \(CONFIG_I2C is not set\)' make -C "$(headers_without CONFIG_I2C)" M="$m" modules
refusal "no modules" 'takes no modules \(CONFIG_MODULES is not set\)' \
  "$source/kernel/linux/build-modules" "$work/no-modules" "$(headers_without CONFIG_MODULES)"
refusal "a compiler that is no compiler" 'CC=no-such-gcc is no compiler here' kmake CC=no-such-gcc modules
refusal "a C++ compiler missing" 'needs no-such-g\+\+' kmake PMD_CXX=no-such-g++ modules
if command -v clang >/dev/null; then
  refusal "clang" 'CC=clang is clang [0-9.]+, and .* was built by' kmake CC=clang modules
else
  echo "clang: not installed here, not tried"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "Kbuild entry: all checks passed (${modules[*]}; virtual board: ${board[*]}; kernel $release)"
