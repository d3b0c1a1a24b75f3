#!/usr/bin/env bash
# An installed pmd-board as a user meets it: the files `cmake --install` puts, the board run from
# another directory, and the same tree moved elsewhere, where the board still finds its libraries
# and its driver module beside itself and never in the build tree.
#   installed_board_test.sh CMAKE BUILD_DIR READELF VERSION PRIVATE_LIBDIR with-man|without-man
# PMD_BOARD_EMULATOR, when set, is the command that runs the board (e.g. qemu-user).
set -u
cmake=$1 build=$2 readelf=$3 version=$4 libdir=$5 man=$6
read -r -a emulator <<<"${PMD_BOARD_EMULATOR:-}"
# shellcheck source=test_lib.sh
source "$(dirname "$0")/test_lib.sh"
export HOME=$work/home XDG_STATE_HOME=$work/state

install_tree "$cmake" "$build"

want_files=(
  bin/pmd-board
  bin/pmdctl
  include/pmd/pmd_ioctl.h
  "$libdir/libpmd_host.so"
  "$libdir/pmd_dev.so"
  share/bash-completion/completions/pmd-board
  share/bash-completion/completions/pmdctl
  share/cmake/pmd/pmdConfig.cmake
  share/cmake/pmd/pmdConfigVersion.cmake
  share/cmake/pmd/pmdTargets.cmake
  share/doc/pmd-board/README.md
  share/doc/pmd-board/changelog.gz
  share/doc/pmd-board/copyright
  share/doc/pmd-board/examples/lab-board.profile
  share/pkgconfig/pmd-ioctl.pc
  share/pmd-board/demo.pmd
)
[ "$man" = with-man ] && want_files+=(share/man/man1/pmd-board.1.gz share/man/man1/pmdctl.1.gz)
got=$(cd "$work/usr" && find . -type f -printf '%P\n' | LC_ALL=C sort)
want=$(printf '%s\n' "${want_files[@]}" | LC_ALL=C sort)
[ "$got" = "$want" ] || fail "installed files differ: $(diff <(echo "$want") <(echo "$got") | grep '^[<>]' | paste -sd' ')"

# The documentation as Debian keeps it: compressed with neither name nor time in the gzip header,
# the licence in the machine-readable format pointing at the GPL's text, the changelog's latest
# entry this version.
for f in share/doc/pmd-board/changelog.gz share/man/man1/pmd-board.1.gz; do
  [ -f "$work/usr/$f" ] || continue
  header=$(head -c 10 "$work/usr/$f" | od -An -tx1 | tr -d ' \n')
  [ "$header" = 1f8b0800000000000203 ] || fail "$f: gzip header $header: not -9n"
done
grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$work/usr/share/doc/pmd-board/copyright" &&
  grep -qF '/usr/share/common-licenses/GPL-2' "$work/usr/share/doc/pmd-board/copyright" ||
  fail "the copyright file is not in the machine-readable format pointing at the GPL's text"
head=$(gzip -dc "$work/usr/share/doc/pmd-board/changelog.gz" | head -n 1)
[[ $head == "pmd-board ($version) "* ]] || fail "the changelog's latest entry is '$head'"

# The man pages: an option's tag is its names and its argument, never the start of its
# description (help2man runs them together when --help parts them by one space); and the sections
# beyond --help.
if [ "$man" = with-man ]; then
  for page_file in "$work"/usr/share/man/man1/*.1.gz; do
    name=$(basename "$page_file")
    page=$(gzip -dc "$page_file")
    option_tags=$(grep -A1 -x '\.TP' <<<"$page" | grep '^\\fB\\-' | sed 's/\\-/-/g; s/\\fB[^\\]*\\fR//g; s/^[, ]*//')
    [ -n "$option_tags" ] || fail "$name has no options"
    while IFS= read -r rest; do
      # An argument's words are capitals, or lower-case choices (log|off).
      [[ $rest =~ ^(\'?([A-Z][A-Z|=_.]*|[a-z]+(\|[a-z]+)+)\'?( |$))*$ ]] ||
        fail "$name runs an option into its description: '$rest'"
    done <<<"$option_tags"
    for section in FILES ENVIRONMENT EXAMPLES; do
      grep -qx "\\.SH $section" <<<"$page" || fail "$name has no $section section"
    done
  done
fi

runpath=$("$readelf" -d "$work/usr/bin/pmd-board" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')
[ "$runpath" = "\$ORIGIN/../$libdir" ] || fail "the board's RUNPATH is '$runpath'"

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
rm "$work/moved/$libdir/pmd_dev.so"
board "$work/moved/bin/pmd-board" -l off -c 'echo hi'
expect "moved tree without its module" 3 ""
missing="insmod: $work/moved/bin/../$libdir/pmd_dev.so: cannot open shared object file: No such file or directory"
grep -qxF "$missing" "$work/err" || fail "stderr lacks the line '$missing'"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installed board: all checks passed"
