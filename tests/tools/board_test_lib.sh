# What the tools' script tests share: the tool (pmd-board or pmdctl) and the emulator that runs
# it, a scratch directory removed at exit that also holds the home and state directories, and
# where a run's streams and root go. Sourced, not run, with the tool's path as the script's first
# argument. PMD_BOARD_EMULATOR, when set, is the command that runs the tool (e.g. qemu-user).
board=$1
read -r -a emulator <<<"${PMD_BOARD_EMULATOR:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Nothing may fall back to a root in the real home directory.
export HOME=$work/home XDG_STATE_HOME=$work/state

failures=0
name=
rc=
out=$work/out
err=$work/err
root=$work/root

# The test's last line: how many checks failed, and its status.
finish() { # what
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1: all checks passed"
}
