#!/usr/bin/env bash
# pmd-board given what it must refuse: malformed command arguments and profile values, host files
# it cannot use, data no single request can carry, firmware images it cannot load. Each gives its
# exit status and a line that names the problem, and leaves the board's files as they were; the
# firmware images at the download's size boundaries cost the transfers their size gives.
#   pmd_board_bad_input_test.sh PMD_BOARD
# PMD_BOARD_EMULATOR, when set, is the command that runs the board (e.g. qemu-user).
set -u
# shellcheck source=../tools/board_test_lib.sh
. "$(dirname "$0")/../tools/board_test_lib.sh"

fail() {
  echo "FAIL: $name: $*"
  sed 's/^/  | /' "$err" | head -n 10
  failures=$((failures + 1))
}

# N bytes that differ from their neighbours.
bytes_of() { # n file
  awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%c", 65 + (i * 7) % 26 }' >"$2"
}

# Every file under the root: name, type, mode, size and checksum.
snapshot() {
  (cd "$root" && find . -printf '%p %y %m %s\n' | LC_ALL=C sort && find . -type f -exec cksum {} + | LC_ALL=C sort)
}

# A run that hangs ends as a failed one (status 124): nothing here may wait.
board_run() {
  timeout 120 "${emulator[@]}" "$board" --root "$root" -l off "$@" </dev/null >"$out" 2>"$err"
  rc=$?
}

# The board refuses: this exit status, this whole line on stderr, nothing on stdout, no file of
# the board's changed.
refused() { # status line args...
  local status=$1 line=$2
  shift 2
  name="$*"
  snapshot >"$work/before"
  board_run "$@"
  [ "$rc" = "$status" ] || fail "exit status $rc, expected $status"
  grep -qxF -- "$line" "$err" || fail "stderr lacks the line '$line'"
  [ -s "$out" ] && fail "stdout is not empty: $(head -c 200 "$out")"
  snapshot | cmp -s - "$work/before" || fail "the board's files changed"
}

# A root that has been booted once, with a small firmware image and a calibration file of its
# own: every load after this one reads both and writes neither.
mkdir -p "$root/etc" "$root/data"
bytes_of 20 "$root/etc/pmd_fw_img.bin"
bytes_of 284 "$root/data/pmd_reg"
chmod 600 "$root/data/pmd_reg"
name="first boot"
board_run -c ''
[ "$rc" = 0 ] || fail "exit status $rc"
bytes_of 301 "$work/301"
bytes_of 3002 "$work/3002"
mkdir "$work/dir"
c="pmd-board: -c:1:"

# --- file and regfile arguments: usage errors, checked before any command runs ------------------
file_usage="file read reg|fw LEN | file write reg|fw @PATH|BYTE..."
len_usage="file read reg|fw LEN: LEN must be 0 to 300, what one request reads from the file's start"
refused 2 "$c $file_usage" -c "file read iram 4"
refused 2 "$c $file_usage" -c "file read 0 4"
refused 2 "$c $file_usage" -c "file write"
refused 2 "$c $file_usage" -c "file copy reg 4"
refused 2 "$c $len_usage" -c "file read fw"
refused 2 "$c $len_usage" -c "file read fw 4 4"
refused 2 "$c $len_usage" -c "file read reg 301"
refused 2 "$c $len_usage" -c "file read reg 0x10000"
refused 2 "$c $len_usage" -c "file read reg 0x"
refused 2 "$c $len_usage" -c "file read reg 0x1g"
refused 2 "$c $len_usage" -c "file read reg -1"
refused 2 "$c $len_usage" -c "file read reg 010x"
refused 2 "$c file write: BYTE must be 0 to 0xFF, not '0x100'" -c "file write reg 1 0x100"
refused 2 "$c file write: BYTE must be 0 to 0xFF, not 'zz'" -c "file write fw zz"
refused 2 "$c file write: BYTE must be 0 to 0xFF, not '@'" -c "file write fw @"
refused 2 "$c file write: BYTE must be 0 to 0xFF, not '@$work/301'" -c "file write fw @$work/301 1"
refused 2 "$c file write reg|fw @PATH|BYTE...: no bytes given (an empty file as @PATH writes none)" \
  -c "file write fw"
refused 2 "$c file write: 301 bytes, and one request replaces the file with at most 300" \
  -c "file write reg $(seq -s ' ' 1 301 | sed 's/[0-9]*/7/g')"
refused 2 "$c file write: $work/301 has more than 300 bytes, and one request replaces the file with at most 300" \
  -c "file write reg @$work/301"
refused 2 "$c file write: $work/3002 has more than 300 bytes, and one request replaces the file with at most 300 (--firmware $work/3002 puts a whole image in place before the load)" \
  -c "file write fw @$work/3002"
refused 2 "$c file write: /dev/zero has more than 300 bytes, and one request replaces the file with at most 300 (--firmware /dev/zero puts a whole image in place before the load)" \
  -c "file write fw @/dev/zero"
refused 2 "$c file write: cannot read $work/absent: No such file or directory" -c "file write fw @$work/absent"
refused 2 "$c file write: cannot read $work/dir: Is a directory" -c "file write reg @$work/dir"
refused 2 "$c regfile read REG | regfile write REG VALUE" -c "regfile write CRT.CPU_STATUS"
refused 2 "$c regfile read REG | regfile write REG VALUE" -c "regfile read CRT.CPU_STATUS 1"
refused 2 "$c regfile read REG | regfile write REG VALUE" -c "regfile erase CRT.CPU_STATUS"
refused 2 "$c regfile write: VALUE must be a 32-bit number, not '0x100000000'" \
  -c "regfile write CRT.CPU_STATUS 0x100000000"
refused 2 "$c regfile write: VALUE must be a 32-bit number, not '-1'" -c "regfile write 0x294 -1"
refused 2 "$c regfile: no register at 0x10000 (registers lie in LD_LIA 0x600-0x6EC, CRT 0x280-0x2A8)" \
  -c "regfile write 0x10000 1"
refused 2 "$c download takes no arguments" -c "download now"
# A mistake in a later command stops the write before it as well.
refused 2 "$c $len_usage" -y -c "file write reg 1 2 3 4; regfile write CRT.CPU_STATUS 5" -c "file read fw 400"

# --- requests the driver refuses: status 1 ----------------------------------------------------
refused 1 "$c file read reg 285: failed (-1): $root/data/pmd_reg holds 284 bytes, fewer than the 285 asked, and a read gets all it asks or fails" -c "file read reg 285"
refused 1 "$c file read fw 21: failed (-1): $root/etc/pmd_fw_img.bin holds 20 bytes, fewer than the 21 asked, and a read gets all it asks or fails" -c "file read fw 21"

# --- profile values and options: usage errors before the board starts ------------------------
refused 2 "pmd-board: board profile: optics_type=0x10000: expected a number up to 0xFFFF" \
  --set optics_type=0x10000 -c ''
refused 2 "pmd-board: board profile: i2c_khz=0x: expected a bus clock from 1 to 10000 kHz" --set i2c_khz=0x -c ''
refused 2 "pmd-board: board profile: corrupt_readback=-3: expected a 32-bit count from 1, or off" \
  --set corrupt_readback=-3 -c ''
code_at_word="CODE@WORD (a code up to 0xFFFF, a data word up to 63), or off"
refused 2 "pmd-board: board profile: mailbox_error=1@: expected $code_at_word" --set mailbox_error=1@ -c ''
printf 'optics_type = 2\nrefclk_result = 0x80\n' >"$work/bad.profile"
refused 2 "pmd-board: $work/bad.profile:2: board profile: refclk_result=0x80: expected a number up to 127" \
  --board "$work/bad.profile" -c ''
refused 2 "pmd-board: board profile: $work/dir is a directory" --board "$work/dir" -c ''
refused 2 "pmd-board: script $work/dir is a directory" --script "$work/dir"
# Special files are refused with what they are, never waited on nor read without end.
mkfifo "$work/fifo"
refused 2 "pmd-board: board profile: /dev/zero is a character device" --board /dev/zero -c ''
refused 2 "pmd-board: board profile: $work/fifo is a FIFO" --board "$work/fifo" -c ''
refused 2 "pmd-board: script $work/fifo is a FIFO" --script "$work/fifo"
refused 2 "$c file write: cannot read $work/fifo: Is a FIFO" -c "file write fw @$work/fifo"
# source takes what --script takes: a regular file of at most 16 MiB, and so do the sources of
# one script together, however often files source each other.
refused 2 "$c source: cannot read /dev/zero: Is a character device" -c "source /dev/zero"
refused 2 "$c source: cannot read $work/fifo: Is a FIFO" -c "source $work/fifo"
refused 2 "$c source: cannot read $work/dir: Is a directory" -c "echo never; source $work/dir"
truncate -s $((16 * 1024 * 1024 + 1)) "$work/big.pmd"
refused 2 "$c source: cannot read $work/big.pmd: Is larger than 16777216 bytes" -c "source $work/big.pmd"
padding=$(head -c 4000 /dev/zero | tr '\0' x)
for level in $(seq 0 14); do
  for _ in 1 2 3 4 5 6 7 8; do echo "source $work/level$((level + 1)).pmd # $padding"; done >"$work/level$level.pmd"
done
echo "echo leaf" >"$work/level15.pmd"
name="sources that would expand to 8^15 commands"
snapshot >"$work/before"
board_run -c "source $work/level0.pmd"
[ "$rc" = 2 ] || fail "exit status $rc, expected 2"
grep -qE "^pmd-board: $work/level[0-9]+\.pmd:[0-9]+: source $work/level[0-9]+\.pmd: the sources read hold more than 16777216 bytes in all \(files that source each other\?\)\$" "$err" ||
  fail "stderr does not tell the bound: $(head -c 300 "$err")"
[ -s "$out" ] && fail "stdout is not empty: $(head -c 200 "$out")"
snapshot | cmp -s - "$work/before" || fail "the board's files changed"
# The driver module is a regular file, never a FIFO waited on.
refused 2 "pmd-board: --module $work/fifo: Is a FIFO, not a module file" --module "$work/fifo" -c ''
refused 2 "pmd-board: --module $work/dir: Is a directory, not a module file" --module "$work/dir" -c ''
# A record given a key twice, help for a command there is not.
refused 2 "$c ioctl rec: size= given twice" -c "ioctl 0x400C4F0E rec 0 0 4 size=8 size=4"
refused 2 "$c help: no command 'x'" -c "help x"
# A register name of a megabyte is compared only with names near its length: no suggestion.
name="a register name of a megabyte"
{ printf 'reg read '; head -c 1000000 /dev/zero | tr '\0' A; echo; } >"$work/huge.pmd"
board_run --script "$work/huge.pmd"
[ "$rc" = 2 ] || fail "exit status $rc"
grep -q "reg: no register 'AAAAAAAA" "$err" || fail "no line naming the register"
grep -q "did you mean" "$err" && fail "a suggestion for it"
printf 'echo a\nfile write reg 1\0 2\n' >"$work/nul.pmd"
refused 2 "pmd-board: $work/nul.pmd:2: a NUL byte, which no command takes" --script "$work/nul.pmd"

# --- firmware images the load refuses: status 3, the image left as it is ------------------------
init_failed="insmod: pmd_dev_init returned -1 EPERM (Operation not permitted): pmd_get_file_len:"
for size in 65536 70000; do
  bytes_of "$size" "$root/etc/pmd_fw_img.bin"
  refused 3 "$init_failed /etc/pmd_fw_img.bin of $size bytes is too big: at most 65535 bytes fit the PMD" -c ''
done

# --- images at the download's boundaries: one write and one read-back per 16 bytes of the image
# padded to a word, and one for the rest, which may be nothing ---------------------------------
for size in 0 1 4 15 16 17 65535; do
  name="download of $size bytes"
  bytes_of "$size" "$root/etc/pmd_fw_img.bin"
  board_run -c download
  padded=$(((size + 3) / 4 * 4))
  [ "$rc" = 0 ] || fail "exit status $rc"
  chunks=$(((padded + 15) / 16))
  grep -qE "^download: $size bytes? in $chunks chunks?; bus: $((2 * (padded / 16 + 1))) transfers, " "$out" ||
    fail "stdout: $(cat "$out")"
done
bytes_of 20 "$root/etc/pmd_fw_img.bin"

# --- calibration files of each length written raw, then loaded: at most 300 bytes go, a file
# shorter than the image's 284 is made whole at the next load, a longer one is kept ------------
for size in 0 4 283 284 285 400; do
  name="a calibration file of $size bytes"
  bytes_of "$size" "$work/cal"
  bytes_of 284 "$root/data/pmd_reg"
  if [ "$size" -gt 300 ]; then
    refused 2 "$c file write: $work/cal has more than 300 bytes, and one request replaces the file with at most 300" \
      -c "file write reg @$work/cal; rmmod; insmod"
    continue
  fi
  # Another length than the driver's 284 is written only with -y, where nothing can ask.
  if [ "$size" != 284 ]; then
    refused 2 "$c file write reg: $size bytes, but the calibration file is 284 bytes, a word for each register; a write replaces the whole file, so at the driver's next load the values stored after these bytes would be lost (-y writes them all the same)" \
      -c "file write reg @$work/cal; rmmod; insmod"
  fi
  board_run -y -c "file write reg @$work/cal; rmmod; insmod"
  [ "$rc" = 0 ] || fail "exit status $rc"
  { cat "$work/cal"; [ "$size" -lt 284 ] && head -c $((284 - size)) /dev/zero; } >"$work/cal.loaded"
  cmp -s "$root/data/pmd_reg" "$work/cal.loaded" || fail "the file after the load is not the $size bytes made whole"
done

# --- --firmware replaces the image through a name of its own, whatever lies there ------------------
name="--firmware with a FIFO and a link at the image's temporary name"
for planted in fifo link; do
  rm -f "$root/etc/pmd_fw_img.bin.new" "$work/victim"
  echo "outside the root" >"$work/victim"
  case $planted in
  fifo) mkfifo "$root/etc/pmd_fw_img.bin.new" ;;
  link) ln -s "$work/victim" "$root/etc/pmd_fw_img.bin.new" ;;
  esac
  bytes_of 32 "$work/fw32"
  board_run --firmware "$work/fw32" -c ''
  [ "$rc" = 0 ] || fail "$planted: exit status $rc"
  cmp -s "$root/etc/pmd_fw_img.bin" "$work/fw32" || fail "$planted: the image is not the one given"
  [ -e "$root/etc/pmd_fw_img.bin.new" ] && fail "$planted: the temporary name is left"
  [ "$(cat "$work/victim")" = "outside the root" ] || fail "$planted: the file the link named changed"
done
rm -f "$root/etc/pmd_fw_img.bin"
bytes_of 20 "$root/etc/pmd_fw_img.bin"

# --- what the board may write: exactly the bytes, up to the most one request carries ----------
name="file write of 300 bytes, and of none"
head -c 300 "$work/3002" >"$work/300"
board_run -y -c "file write fw @$work/300; file write reg @/dev/null"
[ "$rc" = 0 ] || fail "exit status $rc"
cmp -s "$root/etc/pmd_fw_img.bin" "$work/300" || fail "the image is not the 300 bytes written"
[ -s "$root/data/pmd_reg" ] && fail "the calibration file is not empty"

finish "pmd-board bad input"
