#!/usr/bin/env bash
# An installed pmd-board as a user meets it: the files `cmake --install` puts, the board run from
# another directory, and the same tree moved elsewhere, where the board still finds its libraries
# and its driver module beside itself and never in the build tree.
#   installed_board_test.sh CMAKE BUILD_DIR READELF VERSION with-man|without-man
# PMD_BOARD_EMULATOR, when set, is the command that runs the board (e.g. qemu-user).
set -u
cmake=$1 build=$2 readelf=$3 version=$4 man=$5
read -r -a emulator <<<"${PMD_BOARD_EMULATOR:-}"
# shellcheck source=test_lib.sh
source "$(dirname "$0")/test_lib.sh"
export HOME=$work/home XDG_STATE_HOME=$work/state

install_tree "$cmake" "$build"

want_files=(
  bin/pmd-board
  bin/pmdctl
  include/pmd/pmd_ioctl.h
  lib/pmd-board/libpmd_host.so
  lib/pmd-board/pmd_dev.so
  share/bash-completion/completions/pmd-board
  share/bash-completion/completions/pmdctl
  share/cmake/pmd/pmdConfig.cmake
  share/cmake/pmd/pmdConfigVersion.cmake
  share/cmake/pmd/pmdTargets.cmake
  share/doc/pmd-board/copyright
  share/pkgconfig/pmd-ioctl.pc
  share/pmd-board/demo.pmd
)
[ "$man" = with-man ] && want_files+=(share/man/man1/pmd-board.1 share/man/man1/pmdctl.1)
got=$(cd "$work/usr" && find . -type f -printf '%P\n' | LC_ALL=C sort)
want=$(printf '%s\n' "${want_files[@]}" | LC_ALL=C sort)
[ "$got" = "$want" ] || fail "installed files differ: $(diff <(echo "$want") <(echo "$got") | grep '^[<>]' | paste -sd' ')"

runpath=$("$readelf" -d "$work/usr/bin/pmd-board" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')
[ "$runpath" = '$ORIGIN/../lib/pmd-board' ] || fail "the board's RUNPATH is '$runpath'"

# Runs the installed board from an unrelated directory; leaves rc, $work/out and $work/err.
mkdir "$work/elsewhere"
board() {
  (cd "$work/elsewhere" && "${emulator[@]}" "$@" >"$work/out" 2>"$work/err")
  rc=$?
}
expect() { # what, status, stdout
  if [ "$rc" != "$2" ] || [ "$(cat "$work/out")" != "$3" ]; then
    fail "$1: status $rc, stdout '$(cat "$work/out")'; expected $2, '$3'"
    sed 's/^/  | /' "$work/err" | tail -n 5
  fi
}

board "$work/usr/bin/pmd-board" --version
expect "--version" 0 "pmd-board $version"
board "$work/usr/bin/pmd-board" -l off -c 'echo hi'
expect "installed board" 0 hi

mv "$work/usr" "$work/moved"
board "$work/moved/bin/pmd-board" -l off -c 'echo hi'
expect "moved tree" 0 hi
rm "$work/moved/lib/pmd-board/pmd_dev.so"
board "$work/moved/bin/pmd-board" -l off -c 'echo hi'
expect "moved tree without its module" 3 ""
missing="insmod: $work/moved/bin/../lib/pmd-board/pmd_dev.so: cannot open shared object file: No such file or directory"
grep -qxF "$missing" "$work/err" || fail "stderr lacks the line '$missing'"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installed board: all checks passed"
