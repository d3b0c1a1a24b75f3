#!/usr/bin/env bash
# pmdctl as a user runs it on a machine without the driver: its help and version, a device that
# cannot be opened, a descriptor that is no laser_dev (ioctl(2) answers ENOTTY), usage errors
# told before the device is opened, and the board's own commands refused.
#   pmdctl_test.sh PMDCTL
# PMD_BOARD_EMULATOR, when set, is the command that runs it (e.g. qemu-user).
set -u
# shellcheck source=board_test_lib.sh
. "$(dirname "$0")/board_test_lib.sh"
pmdctl=$board

fail() {
  echo "FAIL: $name: $*"
  failures=$((failures + 1))
}
# A run that hangs ends as a failed one (status 124): nothing here may wait.
run() {
  timeout 120 "${emulator[@]}" "$pmdctl" "$@" </dev/null >"$out" 2>"$err"
  rc=$?
}
expect_rc() {
  [ "$rc" = "$1" ] || fail "exit status $rc, expected $1; stderr: $(head -c 400 "$err")"
}
expect_file() { # stream file text
  [ "$(cat "$2")" = "$3" ] || fail "$1 is '$(head -c 400 "$2")', expected '$3'"
}
expect_line() { # stream file line
  grep -qxF -- "$3" "$2" || fail "$1 lacks the line '$3': '$(head -c 400 "$2")'"
}
lacks() { # stream file pattern
  ! grep -qE -- "$3" "$2" || fail "$1 has '$3'"
}

name="help"
run --help
expect_rc 0
expect_line stdout "$out" "Usage: pmdctl [OPTION]... [-c 'CMD; CMD...' | --script FILE | COMMAND...]"
expect_line stdout "$out" "  reg read REG                   read a register and decode it by field"
expect_line stdout "$out" "  msg get ID                     a get message (ID below 128): the firmware's words"
expect_line stdout "$out" "  echo TEXT                      print TEXT"
for board_only in insmod rmmod tick alarm bus dmesg '--set' '--board'; do
  lacks stdout "$out" "^ *$board_only( |$)"
done
expect_file stderr "$err" ""

name="version"
run --version
expect_rc 0
grep -qE '^pmdctl [0-9]+\.[0-9]+\.[0-9]+$' "$out" || fail "stdout is '$(cat "$out")'"

name="a device that is not there"
run --device /nonexistent reg read CRT.CPU_STATUS
expect_rc 1
# With how to see why, where the driver is not loaded (here it never is).
case $(cat "$err") in
"pmdctl: cannot open /nonexistent: No such file or directory: the driver pmd_dev is not loaded, or its load failed (lsmod lists what is loaded, dmesg shows why a load failed)") ;;
"pmdctl: cannot open /nonexistent: No such file or directory: is the driver pmd_dev loaded? (lsmod lists what is loaded, dmesg shows why a load failed)") ;;
*) fail "stderr is '$(cat "$err")'" ;;
esac
expect_file stdout "$out" ""

name="a device that is no character device is refused, never waited on"
mkfifo "$work/fifo"
mkdir "$work/dir"
: >"$work/plain"
for case in "$work/fifo|Is a FIFO" "$work/plain|Is a regular file" "$work/dir|Is a directory|--read-only"; do
  IFS='|' read -r path kind only <<<"$case"
  for mode in --read-only ""; do
    [ -z "$only" ] || [ "$mode" = "$only" ] || continue
    run $mode --device "$path" reg read CRT.CPU_STATUS
    expect_rc 1
    expect_file stderr "$err" "pmdctl: cannot use $path: $kind, not a character device"
    expect_file stdout "$out" ""
  done
done
run --device "$work/dir" reg read CRT.CPU_STATUS
expect_rc 1
expect_file stderr "$err" "pmdctl: cannot open $work/dir: Is a directory"

name="source takes only what --script takes"
for case in "/dev/zero|Is a character device" "$work/fifo|Is a FIFO" "$work/dir|Is a directory"; do
  run --device /dev/null -c "echo never; source ${case%%|*}"
  expect_rc 2
  expect_file stderr "$err" "pmdctl: -c:1: source: cannot read ${case%%|*}: ${case#*|}"$'\n'"Try 'pmdctl --help'."
  expect_file stdout "$out" ""
done
truncate -s $((16 * 1024 * 1024 + 1)) "$work/big.pmd"
run --device /dev/null "source $work/big.pmd"
expect_rc 2
expect_file stderr "$err" "pmdctl: args:1: source: cannot read $work/big.pmd: Is larger than 16777216 bytes"$'\n'"Try 'pmdctl --help'."

name="a wrong script is told before the device is opened"
run --device /nonexistent -c 'reg read CRT.CPU_STATUS; reg read CRT.CPU_STATU'
expect_rc 2
expect_file stderr "$err" "pmdctl: -c:1: reg: no register 'CRT.CPU_STATU' (did you mean CRT.CPU_STATUS?)"

name="the board's own commands are not pmdctl's"
for command in insmod rmmod 'open 0' close 'tick 1' alarm bus dmesg 'log off'; do
  run --device /nonexistent -c "$command"
  expect_rc 2
  case $(cat "$err") in
  "pmdctl: -c:1: unknown command '${command%% *}' "*"try: help)") ;;
  *) fail "stderr is '$(cat "$err")'" ;;
  esac
done

name="ioctl(2)'s errno is named"
# /dev/null takes no ioctl: ENOTTY from a kernel; qemu-user answers one it does not know itself,
# with ENOSYS (MIPS numbers it 89).
enotty="-25 ENOTTY (Inappropriate ioctl for device)"
[ ${#emulator[@]} -eq 0 ] || enotty="-89 ENOSYS (Function not implemented)"
run --device /dev/null reg read CRT.CPU_STATUS
expect_rc 1
expect_file stderr "$err" "pmdctl: args:1: reg read CRT.CPU_STATUS: $enotty"
run --device /dev/null --read-only -c 'msg get 0'
expect_rc 1
expect_file stderr "$err" "pmdctl: -c:1: msg get 0: $enotty"

name="keep going, and the status of the run"
run --device /dev/null -k -c 'echo one; optics laser-temp; echo two; download'
expect_rc 1
expect_file stdout "$out" $'one\ntwo'
expect_file stderr "$err" "pmdctl: -c:1: optics laser-temp: $enotty"$'\n'"pmdctl: -c:1: download: $enotty"

name="a calibration file of another length is written only with -y where no one can be asked"
run --device /nonexistent file write reg 1 2 3
expect_rc 2
expect_file stderr "$err" "pmdctl: args:1: file write reg: 3 bytes, but the calibration file is 284 bytes, a word for each register; a write replaces the whole file, so at the driver's next load the values stored after these bytes would be lost (-y writes them all the same)"
run --device /dev/null -y file write reg 1 2 3
expect_rc 1
expect_file stderr "$err" "pmdctl: args:1: file write reg 1 2 3: $enotty"

name="JSON Lines"
run --device /dev/null --json -c 'echo hi; ioctl 0x40044F00'
expect_rc 1
expect_line stdout "$out" '{"command":["echo","hi"],"output":"hi\n","status":"ok","where":"-c:1"}'
grep -q '"status":"failed"' "$out" && grep -qF "\"result\":${enotty%% *}" "$out" || fail "stdout is '$(cat "$out")'"

name="usage errors"
run --bogus
expect_rc 2
expect_file stderr "$err" $'pmdctl: unknown option --bogus\nTry \'pmdctl --help\'.'
run --device /dev/null -c 'echo a' echo b
expect_rc 0
expect_file stdout "$out" $'a\nb'
run --device /nonexistent 'echo a; reg read CRT.CPU_STATU'
expect_rc 2
expect_file stderr "$err" "pmdctl: args:1: reg: no register 'CRT.CPU_STATU' (did you mean CRT.CPU_STATUS?)"
run --device ''
expect_rc 2

finish pmdctl
