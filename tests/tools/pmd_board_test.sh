#!/usr/bin/env bash
# pmd-board as a user runs it: exit statuses, what goes to standard output and what to standard
# error, the I2C trace, and the ways of giving commands and a board profile.
#   pmd_board_test.sh PMD_BOARD
# PMD_BOARD_EMULATOR, when set, is the command that runs the board (e.g. qemu-user).
set -u
# shellcheck source=board_test_lib.sh
. "$(dirname "$0")/board_test_lib.sh"

fail() {
  echo "FAIL: $name: $*"
  failures=$((failures + 1))
}

# Runs the board on a fresh root with standard input from $input (default: nothing); leaves
# the exit status in rc and the two streams in $out and $err.
input=/dev/null
# What the board reports of itself on every fresh root (the sample firmware it installs, the
# bring-up's bus cost) is set aside into $rest's complement, so that checks of stderr see the rest.
rest=$work/err.rest
board_reports='^(pmd-board: installed the sample firmware image, |bring-up: )'
run() {
  rm -rf "$root"
  "${emulator[@]}" "$board" --root "$root" "$@" <"$input" >"$out" 2>"$err"
  rc=$?
  input=/dev/null
  grep -vE "$board_reports" "$err" >"$rest"
}

show() {
  echo "  --- $1"
  sed 's/^/  | /' "$2" | head -n 40
}

expect_rc() {
  if [ "$rc" != "$1" ]; then
    fail "exit status $rc, expected $1"
    show stderr "$err"
  fi
}

# The stream is exactly the bytes of the file, or of the text.
expect_same() { # stream file wanted-file
  if ! cmp -s "$3" "$2"; then
    fail "$1 differs from what was expected"
    diff -u "$3" "$2" | sed 's/^/  | /' | head -n 40
  fi
}
expect_exactly() { # stream file text
  printf '%s' "$3" >"$work/want"
  expect_same "$1" "$2" "$work/want"
}
expect_out() { expect_exactly stdout "$out" "$1"; }
expect_err() { expect_exactly stderr "$rest" "$1"; }

# The stream has this whole line, or has not.
expect_line() { # stream file line
  if ! grep -qxF -- "$3" "$2"; then
    fail "$1 lacks the line '$3'"
    show "$1" "$2"
  fi
}
expect_no_line_with() { # stream file text
  if grep -qF -- "$3" "$2"; then
    fail "$1 has a line with '$3'"
    show "$1" "$2"
  fi
}

esc=$'\033'
write_line='[DBG PMD] pmd_dev_i2c_op: write client REG offset 280 in length 4 '
read_line='[DBG PMD] pmd_dev_i2c_op: read client REG offset 280 in length 4 '
exit_line='[DBG PMD] pmd_dev_exit: '
write_read='i2c write reg 0x280 0x12 0x34 0x56 0x78; i2c read reg 0x280 4'
dump_header='      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef'
write_read_out=$'      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0280: 12 34 56 78                                        .4Vx\n'
alarm_line=$'alarm: interrupt 21 delivered 1, line enabled, GPON callback ran 1, PMD alarm acknowledged\n'
no_alarm_line=$'alarm: no alarm interrupt on this board, GPON callback ran 0, PMD alarm still raised\n'

# --- help ---------------------------------------------------------------------------------
name="--help"
run --help
expect_rc 0
expect_err ""
for listed in "Usage: pmd-board" "--set KEY=VALUE" "--board FILE" "--trace-i2c FILE" "--script FILE" \
  "  dmesg " "  log debug|error|off " "  i2c read CLIENT OFFSET LEN " "  i2c write CLIENT OFFSET BYTE" \
  "  optics rx-power|tx-power|laser-temp|init-tx|init-rx|init-params" "  ioctl NUMBER [ADDRESS] " \
  "  alarm " "  bus " "  help " "Exit status: 0 success, 1 a command failed, 2 usage error, 3 the driver did not load." \
  "--trace-board FILE" "--clock CLOCK" "  dmesg --raw " "  ioctl NUMBER rec CLIENT OFFSET LEN [size=N] [fill=B] [data=B,B,...]" \
  "  insmod " "  rmmod " "  open MINOR [ro|wo|rw] " "  close [FD] " "  tick SECONDS " "datapath_system_object" \
  "  mem read ADDRESS LEN " "  mem write ADDRESS BYTE... " "  mem rec ADDRESS CLIENT OFFSET LEN BUF" \
  "the user memory: the buffer at 0x10000000 (300 bytes) and" "the record at 0x10002000 (12 bytes), each with" \
  "log_level=off|error|debug|N"; do
  grep -qF -- "$listed" "$out" || fail "help does not list '$listed'"
done
[ -e "$root" ] && fail "--help created the board's root"

# --- usage errors before the board starts: status 2, the message, nothing else happens -----
usage_error() { # message args...
  local message=$1
  shift
  name="usage: $*"
  run "$@"
  expect_rc 2
  expect_out ""
  expect_err "pmd-board: $message"$'\n'"Try 'pmd-board --help'."$'\n'
  [ -e "$root" ] && fail "the board's root was created"
}
usage_error "unknown option --bogus" --bogus
usage_error "unknown option -x" -x
usage_error "option --set needs a value" --set
usage_error "board profile: unknown key 'colour'" --set colour=red
usage_error "board profile: optics_type=two: expected a number up to 0xFFFF" --set optics_type=two
usage_error "board profile: alarm_irq=off: expected a number up to 0xFFFF, or none" --set alarm_irq=off
usage_error "board profile: fail_transfer=0: expected a count from 1, or off" --set fail_transfer=0
usage_error "board profile: 'optics_type' is not key=value" --set optics_type
usage_error "--log takes debug, error or off, not 'loud'" --log loud
usage_error "--color takes auto, always or never, not 'sometimes'" --color sometimes
usage_error "cannot read script $work/absent.pmd" --script "$work/absent.pmd"
usage_error "board profile: cannot read $work/absent.board" --board "$work/absent.board"
usage_error "unknown option --jsn (did you mean --json?)" --jsn -c "bus"
usage_error "unknown option --trace-i2 (did you mean --trace-i2c?)" --trace-i2 /tmp/t
usage_error "board profile: unknown key 'optics_tipe' (did you mean optics_type?)" --set optics_tipe=2

# --- a command as the board's arguments: its words as the shell gave them, or one word split as -c
name="a command as the arguments"
run -l off reg read CRT.CPU_STATUS
expect_rc 0
expect_line stdout "$out" "CRT.CPU_STATUS: 0X00000000"
run -l off dmesg --raw
expect_rc 0
[ "$(head -c 3 "$out")" = "<4>" ] || fail "dmesg --raw as the arguments did not run as one command"
run -l off 'echo one; echo two'
expect_rc 0
expect_out $'one\ntwo\n'
run -l off reg read CRT.CPU_STATU
expect_rc 2
expect_err "pmd-board: args:1: reg: no register 'CRT.CPU_STATU' (did you mean CRT.CPU_STATUS?)"$'\n'
[ ! -e "$root" ] || fail "the board booted"

# --- usage errors in commands: status 2 before the board boots; no command runs, no file is made
command_usage_error() { # message commands
  name="command usage: $2"
  run -c "$2; $write_read"
  expect_rc 2
  expect_out ""
  expect_line stderr "$err" "pmd-board: -c:1: $1"
  expect_no_line_with stderr "$err" "$write_line"
  expect_no_line_with stderr "$err" "$exit_line"
  expect_no_line_with stderr "$err" "bring-up: "
  [ ! -e "$root" ] || fail "the board made its root $root"
}
command_usage_error "unknown command 'frobnicate' (try: help)" "frobnicate"
command_usage_error "dmesg [--raw]" "dmesg now"
command_usage_error "log debug|error|off" "log loud"
command_usage_error "i2c: CLIENT must be reg, iram, dram or 0 to 255, not 'flash'" "i2c read flash 0 4"
command_usage_error "i2c: OFFSET must be 0 to 0xFFFF, not '0x10000'" "i2c read reg 0x10000 4"
command_usage_error "i2c read: LEN must be 0 to 0xFD80 (to the end of the 16-bit offsets), not 'four'" "i2c read reg 0x280 four"
command_usage_error "i2c write: BYTE must be 0 to 0xFF, not '0x100'" "i2c write reg 0x280 0x100"
command_usage_error "ioctl NUMBER [ADDRESS]: NUMBER is a 32-bit command number" "ioctl 0x100000000"
command_usage_error "ioctl: ADDRESS is a 32-bit user address" "ioctl 0x40024F05 -1"
# A second word a step from one the command takes gets the closest; a field where a register
# goes gets the command that takes fields.
command_usage_error "reg red: no such command (did you mean reg read? try: help reg)" "reg red CRT.CPU_STATUS"
command_usage_error "msg gte: no such command (did you mean msg get? try: help msg)" "msg gte 0"
command_usage_error "optics rx-pwr: no such command (did you mean optics rx-power? try: help optics)" "optics rx-pwr"
command_usage_error "reg read: CRT.CPU_STATUS.STAT_CPU_IDLE_MODE is a field: reg field CRT.CPU_STATUS.STAT_CPU_IDLE_MODE reads it" \
  "reg read CRT.CPU_STATUS.STAT_CPU_IDLE_MODE"
command_usage_error "reg write: CRT.CPU_STATUS.STAT_CPU_IDLE_MODE is a field: reg field CRT.CPU_STATUS.STAT_CPU_IDLE_MODE VALUE sets it" \
  "reg write crt.cpu_status.stat_cpu_idle_mode 1"
command_usage_error "help: no command 'rge' (did you mean reg?)" "help rge"

# Every example help gives is a command the board takes: all of them, then a line it refuses,
# are checked whole, and only that line is told.
name="help's examples"
examples=$work/examples.pmd
for verb in $("${emulator[@]}" "$board" --help | sed -n '/^Commands/,/^CLIENT/p' | grep -oE '^  [a-z0-9]+' | sort -u); do
  "${emulator[@]}" "$board" -l off --root "$root" -c "help $verb" </dev/null 2>/dev/null | sed -n 's/^ *example: //p'
done >"$examples"
[ "$(wc -l <"$examples")" -ge 30 ] || fail "only $(wc -l <"$examples") examples"
echo "not-a-command" >>"$examples"
: >"$work/image.bin"
echo "echo sourced" >"$work/checks.pmd"
(cd "$work" && "${emulator[@]}" "$board" --root "$root" -l off --clock virtual --script "$examples" </dev/null >"$out" 2>"$err")
rc=$?
expect_rc 2
expect_exactly stderr "$err" "pmd-board: $examples:$(wc -l <"$examples"): unknown command 'not-a-command' (try: help)"$'\n'

# help COMMAND: the command's forms, each with an example, and what the command adds.
name="help reg"
run -l off -c "help reg; help msg; help quit"
expect_rc 0
expect_out "  reg read REG                   read a register and decode it by field
                                 example: reg read CRT.CPU_STATUS
  reg write REG VALUE            write a register
                                 example: reg write LD_LIA.LD_CONTROL_1 0x12340000
  reg field REG.FIELD [VALUE]    read a field, or set it (read-modify-write)
                                 example: reg field CRT.DIGITAL_BLOCK_RESET_CONFIG.CFG_CPU_RST 1
  reg dump [BLOCK]               read and decode every register (of BLOCK)
                                 example: reg dump CRT
CLIENT is reg, iram, dram or a number 0 to 255; REG is BLOCK.REGISTER (CRT.CPU_STATUS)
or an address. Numbers are decimal, 0x hex or 0b binary, never octal.
  msg get ID                     a get message (ID below 128): the firmware's words
                                 example: msg get 0
  msg set ID WORD...             a set message (ID 128 and up) with its 16-bit words
                                 example: msg set 129 0x55
                                 the driver's messages: get 0 of 8 words, set 128 of 8 words
                                 and set 129 of 1 word
CLIENT is reg, iram, dram or a number 0 to 255; REG is BLOCK.REGISTER (CRT.CPU_STATUS)
or an address. Numbers are decimal, 0x hex or 0b binary, never octal.
  exit, quit                     end the session; on a terminal ^D ends it too, and ^C
                                 cancels the line being typed, or stops the running command
                                 before its next request (the rest of its line does not run)
                                 and the shell goes on
                                 example: exit
"

# --- the driver does not load: status 3, the load's lines and why ---------------------------
not_loaded() { # stderr args...
  local expected=$1
  shift
  name="not loaded: $*"
  run "$@" -c "$write_read"
  expect_rc 3
  expect_out ""
  expect_err "$expected"
}
not_loaded $'Board not populated with PMD \ninsmod: pmd_dev_init returned -1 EPERM (Operation not permitted)\n' --set optics_type=0
not_loaded $'Board not populated with PMD \ninsmod: pmd_dev_init returned -1 EPERM (Operation not permitted)\n' --set optics_type=3
not_loaded $'PMD board profile not configured and optics type cannot be determined.\ninsmod: pmd_dev_init returned -1 EPERM (Operation not permitted)\n' \
  --set optics_query_fails=1

name="not loaded: --module of a missing file"
run --module "$work/absent.so" -c "$write_read"
expect_rc 3
expect_out ""
grep -q "^insmod: .*$work/absent.so" "$err" || { fail "stderr does not say which module could not be loaded"; show stderr "$err"; }

# --- standard output carries only what the commands print ----------------------------------
name="write and read back"
run -c "$write_read"
expect_rc 0
expect_out "$write_read_out"
expect_line stderr "$err" "$write_line"
expect_line stderr "$err" "$read_line"
expect_line stderr "$err" "$exit_line"
grep -q "$esc" "$err" && { fail "stderr carries escape bytes although it is not a terminal"; show stderr "$err"; }
[ -d "$root/etc" ] && [ -d "$root/data" ] || fail "the board's root has no etc and data directories"

# Off a terminal every colour sequence goes, and only those: an escape that is not one stays.
name="colour sequences taken out of what a command prints"
run -l off -c "echo '${esc}[1;31mA${esc}[xB${esc}[mC${esc}['"
expect_rc 0
expect_out "A${esc}[xBC${esc}["$'\n'

name="--color always"
run --color always -c "$write_read"
expect_rc 0
expect_out "$write_read_out"
expect_line stderr "$err" "${esc}[0;35m$write_line"

name="hex dump of a longer read"
run -c "i2c write dram 0x100 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; i2c read dram 0x100 20"
expect_rc 0
expect_out $'      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0100: 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10    ................\n0110: 11 12 13 14                                        ....\n'

name="optics commands"
run -c "optics laser-temp; optics rx-power; optics tx-power; optics init-tx; optics init-rx; optics init-params"
expect_rc 0
expect_out $'laser-temp: 0\nrx-power: 0\ntx-power: 0\n'

# --- failing commands: status 1, why on stderr with the driver's error lines; a script stops
# there unless --keep-going ---------------------------------------------------------------------
misaligned_line="pmd-board: -c:1: i2c read reg 0x281 4: failed (-1): check_dword_offset: Invalid offset. Should be 4 byte aligned"
name="misaligned read"
run -l off -c "i2c read reg 0x281 4; $write_read"
expect_rc 1
expect_out ""
expect_err "$misaligned_line"$'\n'

name="misaligned read, --keep-going"
run -l off --keep-going -c "i2c read reg 0x281 4; $write_read"
expect_rc 1
expect_out "$write_read_out"
expect_err "$misaligned_line"$'\n'

name="optics word to a kernel address"
run -c "ioctl 0x40024F05 0x90000000"
expect_rc 1
expect_out $'ioctl 0x40024F05: 4\n'
expect_line stderr "$err" "pmd-board: -c:1: ioctl 0x40024F05 0x90000000: 4 bytes not copied"

name="record at a kernel address"
run -c "ioctl 0x400C4F0C 0x90000000"
expect_rc 1
expect_out $'ioctl 0x400C4F0C: 12\n'
expect_line stderr "$err" "pmd-board: -c:1: ioctl 0x400C4F0C 0x90000000: 12 bytes not copied"

name="unknown ioctl number"
run -c "ioctl 0x40024F07"
expect_rc 0
expect_out $'ioctl 0x40024F07: 0\n'
expect_line stderr "$err" "[DBG PMD] pmd_dev_file_ioctl: pmd_dev IOCtl command unknown "

# --- the I2C trace: one line per transport call, nothing for a request refused before the bus
name="--trace-i2c"
trace=$work/trace
run --trace-i2c "$trace" -k -c "bus; $write_read; i2c write iram 0x10 0xaa 0xbb; i2c read reg 0x281 4; ioctl 0x400C4F0C 0x90000000; bus"
expect_rc 1
bus_re='^bus: \([0-9]*\) transfers, \([0-9]*\) bytes, \([0-9]*\) clocks, .* at 100 kHz$'
calls_before=$(sed -n "1s/$bus_re/\1/p" "$out")
bytes_before=$(sed -n "1s/$bus_re/\2/p" "$out")
clocks_before=$(sed -n "1s/$bus_re/\3/p" "$out")
if [ -z "$calls_before" ] || [ -z "$clocks_before" ]; then
  fail "no bus line before the commands"
  show stdout "$out"
else
  # 11 clocks and 9 a byte for a write, 21 and 9 a byte of header and data for a read.
  # Bytes count the address bytes: one for a write, two for a read.
  printf '%s\n' "bus: $calls_before transfers, $bytes_before bytes, $clocks_before clocks" \
    "$dump_header" "0280: 12 34 56 78                                        .4Vx" \
    "ioctl 0x400C4F0C: 12" \
    "bus: $((calls_before + 3)) transfers, $((bytes_before + 11 + 12 + 9)) bytes, $((clocks_before + 101 + 111 + 83)) clocks" >"$work/want"
  sed 's/ clocks, .*/ clocks/' "$out" >"$work/got"
  expect_same stdout "$work/got" "$work/want"
  [ "$(wc -l <"$trace")" -eq $((calls_before + 3)) ] || fail "trace has $(wc -l <"$trace") lines, expected $((calls_before + 3))"
  printf '%s\n' "W 0 07000000028012345678 10" "R 0 070100000280 4 4 12345678" "W 1 070000000010aabb 8" >"$work/want"
  tail -n +$((calls_before + 1)) "$trace" >"$work/got"
  expect_same "trace of the commands" "$work/got" "$work/want"
fi

name="--trace-i2c to a file that cannot be written"
run --trace-i2c "$work/absent/trace" -c "$write_read"
expect_rc 2
expect_out ""
expect_err "pmd-board: cannot write the I2C trace $work/absent/trace: No such file or directory"$'\n'

name="--root that is a file"
printf 'x' >"$work/file-root"
"${emulator[@]}" "$board" --root "$work/file-root" -c "$write_read" </dev/null >"$out" 2>"$err"
rc=$?
cp "$err" "$rest"
expect_rc 2
expect_out ""
expect_err "pmd-board: cannot create $work/file-root/etc: Not a directory"$'\n'

# --- commands from -c, from --script and from standard input --------------------------------
printf '%s\n' "# write a word and read it back" "" "  i2c write reg 0x280 0x12 0x34 0x56 0x78   # the word" \
  $'i2c read reg 0x280 4\r' >"$work/script.pmd"
commands_from() { # description args...
  name="commands from $1"
  shift
  run "$@"
  expect_rc 0
  expect_out "$write_read_out"
  expect_line stderr "$err" "$write_line"
}
commands_from "-c" -c "$write_read"
commands_from "two -c" -c "i2c write reg 0x280 0x12 0x34 0x56 0x78" -c "i2c read reg 0x280 4"
commands_from "--script" --script "$work/script.pmd"
input=$work/script.pmd
commands_from "standard input"

name="no commands on standard input"
run
expect_rc 0
expect_out ""
expect_line stderr "$err" "$exit_line"

# --- --board: a profile file, and --set after it wins ---------------------------------------
printf '%s\n' "# a board without an alarm line" "" "alarm_irq=none" "  i2c_khz=400" >"$work/quiet.board"

name="--board"
run --board "$work/quiet.board" -c "alarm; bus"
expect_rc 0
[ "$(head -n 1 "$out")" = "${no_alarm_line%$'\n'}" ] || { fail "alarm summary differs"; show stdout "$out"; }
tail -n 1 "$out" | grep -q ' at 400 kHz$' || { fail "bus speed of the profile not used"; show stdout "$out"; }

name="--board then --set"
run --board "$work/quiet.board" --set alarm_irq=21 -c "alarm"
expect_rc 0
expect_out "$alarm_line"

name="--board with a bad line"
printf '%s\n' "# line 1" "alarm_irq=none" "colour=red" >"$work/bad.board"
run --board "$work/bad.board"
expect_rc 2
expect_out ""
expect_err "pmd-board: $work/bad.board:3: board profile: unknown key 'colour'"$'\n'"Try 'pmd-board --help'."$'\n'

# --- alarm ----------------------------------------------------------------------------------
name="alarm twice"
run -c "alarm; alarm"
expect_rc 0
expect_out "$alarm_line$alarm_line"
expect_line stderr "$err" "[DBG PMD] pmd_isr_callback: "
expect_line stderr "$err" "[DBG PMD] pmd_dev_i2c_op: write client REG offset 838 in length 4 "

# --- dmesg: the log so far, which is also what stderr showed up to then ----------------------
name="dmesg"
run -c "i2c write reg 0x280 1 2 3 4; dmesg"
expect_rc 0
expect_line stdout "$out" "$write_line"
head -c "$(wc -c <"$out")" "$rest" | cmp -s - "$out" || { fail "dmesg is not the log written so far"; show stdout "$out"; show stderr "$rest"; }
expect_no_line_with stdout "$out" "pmd_dev_exit"

# --- log levels -----------------------------------------------------------------------------
name="log off"
run -c "dmesg; log off; $write_read; alarm"
expect_rc 0
# stderr holds the load's lines, which dmesg showed, and nothing of the driver after them.
expect_line stderr "$err" "[DBG PMD] set_rstn  : rstn gpio set to inactive "
{ cat "$rest"; printf '%s' "$write_read_out$alarm_line"; } >"$work/after"
expect_same stdout "$out" "$work/after"

name="--log off, then log debug"
run --log off -k -c "dmesg; i2c read reg 0x281 4; log debug; $write_read"
expect_rc 1
expect_no_line_with stderr "$err" "set_rstn"
expect_no_line_with stderr "$err" "[ERROR PMD] check_dword_offset"
expect_line stderr "$err" "pmd-board: -c:1: i2c read reg 0x281 4: failed (-1): check_dword_offset: Invalid offset. Should be 4 byte aligned"
expect_line stderr "$err" "$write_line"
expect_line stderr "$err" "$exit_line"

name="--log error"
run --log error -k -c "i2c read reg 0x281 4; $write_read"
expect_rc 1
expect_out "$write_read_out"
grep -qx '\[ERROR PMD\] check_dword_offset,[0-9]*: Invalid offset. Should be 4 byte aligned ' "$err" ||
  { fail "no error line for the misaligned read"; show stderr "$err"; }
expect_no_line_with stderr "$err" "[DBG PMD]"

# The profile's log_level is the level the log facility enables for the driver's log id: a line
# above it is never written, so neither dmesg nor stderr nor a failure's reasons have it, whatever
# -l shows. The default, debug, writes them all.
misaligned_error='[ERROR PMD] check_dword_offset,'
for level in debug error off; do
  name="log_level=$level"
  run --set log_level=$level -k -c "i2c read reg 0x281 4; $write_read; dmesg"
  expect_rc 1
  for stream in "stdout $out" "stderr $rest"; do
    file=${stream#* }
    stream=${stream%% *}
    has_error=no
    grep -qF -- "$misaligned_error" "$file" && has_error=yes
    case $level in
    debug)
      expect_line "$stream" "$file" "$write_line"
      [ $has_error = yes ] || fail "$stream lacks the error line" ;;
    error)
      expect_no_line_with "$stream" "$file" "[DBG "
      [ $has_error = yes ] || fail "$stream lacks the error line" ;;
    off)
      expect_no_line_with "$stream" "$file" "[DBG "
      expect_no_line_with "$stream" "$file" "[ERROR " ;;
    esac
  done
  printf '%s' "$write_read_out" | cmp -s - <(head -c "${#write_read_out}" "$out") || { fail "the commands' output changed"; show stdout "$out"; }
  why=": check_dword_offset: Invalid offset. Should be 4 byte aligned"
  [ "$level" = off ] && why=
  expect_line stderr "$err" "pmd-board: -c:1: i2c read reg 0x281 4: failed (-1)$why"
done
usage_error "board profile: log_level=loud: expected off, error, debug or a level from -1 to 7" --set log_level=loud

# --- the register database and registers by name --------------------------------------------
name="regmap"
run -l off -c "regmap"
expect_rc 0
expect_err ""
[ "$(wc -l <"$out")" -eq 391 ] || fail "regmap has $(wc -l <"$out") lines, expected one per field, 391"
awk -F'\t' 'NF != 7 { bad = 1 } END { exit bad }' "$out" || fail "regmap has a line without exactly 7 columns"
expect_line stdout "$out" $'LD_LIA\t0x600\tLD_TEST_MUX_CTL\t38\tCFG_LD_ANTESTEN\t31\t0'
expect_line stdout "$out" $'LD_LIA\t0x668\tLD_PLL_STATUS\t54\tLD_PLL_LOCK\t0\t0'
expect_line stdout "$out" $'CRT\t0x288\tDIGITAL_BLOCK_RESET_CONFIG\t15\tCFG_CPU_RST\t1\t1'
[ "$(head -n 1 "$out" | cut -f1)" = LD_LIA ] && [ "$(tail -n 1 "$out")" = $'CRT\t0x2A8\tCRT_PARAM\t57\treserved_for_eco0\t31\t0' ] ||
  fail "regmap is not in table order"

name="reg read, write and field"
cpu_status=$'CRT.CPU_STATUS: 0X00000002\n    reserved0[31:2]: 0x0\n    STAT_CPU_IDLE_MODE[1:1]: 0x1\n    STAT_CPU_STOP_MODE[0:0]: 0x0\n'
run --trace-i2c "$work/reg.trace" -c "reg write CRT.CPU_STATUS 2; reg read CRT.CPU_STATUS; reg read 0x294; reg field CRT.CPU_STATUS.STAT_CPU_IDLE_MODE; reg field 0x294.STAT_CPU_STOP_MODE 1; reg read CRT.CPU_STATUS"
expect_rc 0
expect_out "$cpu_status$cpu_status"$'CRT.CPU_STATUS.STAT_CPU_IDLE_MODE[1:1]: 0x1\nCRT.CPU_STATUS: 0X00000003\n    reserved0[31:2]: 0x0\n    STAT_CPU_IDLE_MODE[1:1]: 0x1\n    STAT_CPU_STOP_MODE[0:0]: 0x1\n'
# A register is one 4-byte raw transfer at its address, most significant byte first; a field
# write reads the register and writes it back whole.
tail -n 7 "$work/reg.trace" >"$work/got"
printf '%s\n' "W 0 07000000029400000002 10" "R 0 070100000294 4 4 00000002" "R 0 070100000294 4 4 00000002" \
  "R 0 070100000294 4 4 00000002" "R 0 070100000294 4 4 00000002" "W 0 07000000029400000003 10" \
  "R 0 070100000294 4 4 00000003" >"$work/want"
expect_same "trace of the reg commands" "$work/got" "$work/want"

name="the load released the PMD's CPU"
run -l off -c "reg field CRT.DIGITAL_BLOCK_RESET_CONFIG.CFG_CPU_RST"
expect_rc 0
expect_out $'CRT.DIGITAL_BLOCK_RESET_CONFIG.CFG_CPU_RST[1:1]: 0x0\n'

name="reg dump CRT"
run -l off -c "reg dump CRT"
expect_rc 0
[ "$(grep -c '^CRT\.' "$out")" -eq 11 ] || fail "reg dump CRT shows $(grep -c '^CRT\.' "$out") registers, expected 11"
[ "$(wc -l <"$out")" -eq 46 ] || fail "reg dump CRT has $(wc -l <"$out") lines, expected 11 registers and 35 fields"
expect_line stdout "$out" "CRT.DIGITAL_BLOCK_RESET_CONFIG: 0X0000002C"

# A name in any case is the database's name.
name="names in any case"
run -l off -c "reg write crt.Cpu_Status 2; reg read CRT.CPU_STATUS; reg field crt.cpu_status.stat_cpu_idle_mode; reg dump crt"
expect_rc 0
expect_line stdout "$out" "CRT.CPU_STATUS: 0X00000002"
expect_line stdout "$out" "CRT.CPU_STATUS.STAT_CPU_IDLE_MODE[1:1]: 0x1"
[ "$(wc -l <"$out")" -eq $((4 + 1 + 46)) ] || fail "reg dump crt did not dump CRT"

# Names that are not in the database: status 2 before anything runs, the name, the closest names.
unknown_name() { # message command
  name="unknown name: $2"
  run -l off -c "echo first; $2"
  expect_rc 2
  expect_out ""
  expect_err "pmd-board: -c:1: reg: $1"$'\n'
}
unknown_name "no register 'CRT.CPU_STATU' (did you mean CRT.CPU_STATUS?)" "reg read CRT.CPU_STATU"
unknown_name "CRT.CPU_STATUS is a register, and the field's name is missing: REG.FIELD, e.g. CRT.CPU_STATUS.reserved0, CRT.CPU_STATUS.STAT_CPU_IDLE_MODE, CRT.CPU_STATUS.STAT_CPU_STOP_MODE" "reg field CRT.CPU_STATUS 1"
unknown_name "no register 'CPU_STATUS': a register is BLOCK.REGISTER or an address (did you mean CRT.CPU_STATUS?)" "reg write CPU_STATUS 1"
unknown_name "no register at 0x282 (nearest: CRT.SW_RESET_CONFIG at 0x280, CRT.CLOCK_SOURCE_CONFIG at 0x284)" "reg read 0x282"
unknown_name "no register at 0x838 (registers lie in LD_LIA 0x600-0x6EC, CRT 0x280-0x2A8)" "reg read 0x838"
unknown_name "no field 'STAT_CPU_IDLE' in CRT.CPU_STATUS (did you mean STAT_CPU_IDLE_MODE?)" "reg field CRT.CPU_STATUS.STAT_CPU_IDLE"
unknown_name "no block 'LDLIA' (did you mean LD_LIA?)" "reg dump LDLIA"
command_usage_error "reg field: CRT.CPU_STATUS.STAT_CPU_IDLE_MODE holds 0 to 0x1, not '2'" "reg field CRT.CPU_STATUS.STAT_CPU_IDLE_MODE 2"
command_usage_error "reg write: VALUE must be a 32-bit number, not '0x100000000'" "reg write CRT.CPU_STATUS 0x100000000"

# --- the register access log: rules set before the driver's init, the log dumped after it ----
# CRT DIGITAL_BLOCK_RESET_CONFIG as the access log prints it: LABEL, then the decoded value.
decoded_288() { # label value
  local v=$(($2))
  printf '%s CRT.DIGITAL_BLOCK_RESET_CONFIG: 0X%08X\n' "$1" "$v"
  printf '    reserved0[31:7]: 0x%X\n' $((v >> 7))
  local bit field
  for bit in 6 5 4 3 2 1 0; do
    field=(CFG_GEN_CLOCKS_RST CFG_CPU_RST CFG_ADF_RST CFG_ESC_RST CFG_LDC_RST CFG_LRL_RST CFG_DYN_MDIV_RST)
    printf '    %s[%d:%d]: 0x%X\n' "${field[$bit]}" "$bit" "$bit" $(((v >> bit) & 1))
  done
}
# The load's accesses of that register: the PLL's three clock resets released one by one,
# then the CPU's.
reset_config_log=$(decoded_288 READ 0x7F; decoded_288 WRITE 0x7E; decoded_288 READ 0x7E; decoded_288 WRITE 0x6E
  decoded_288 READ 0x6E; decoded_288 WRITE 0x2E; decoded_288 READ 0x2E; decoded_288 WRITE 0x2C)$'\n'
for rule in "CRT.DIGITAL_BLOCK_RESET_CONFIG 2 0 0 0" "0x288 log lt 0xFF 0x80"; do
  name="--reglog '$rule'"
  run -l off --reglog "$rule" -c "echo up"
  expect_rc 0
  expect_out $'up\n'
  expect_err "$reset_config_log"
done
# A block's rule logs every register of it: 17 accesses of CRT in a default load, the CPU's
# release last.
name="--reglog 'CRT log eq 0 0'"
run -l off --reglog "CRT log eq 0 0" -c ""
expect_rc 0
[ "$(grep -cE '^(READ|WRITE) CRT\.' "$rest")" -eq 17 ] || fail "$(grep -cE '^(READ|WRITE) CRT\.' "$rest") CRT accesses logged, expected 17"
tail -n 18 "$rest" >"$work/got"
{ decoded_288 READ 0x2E; decoded_288 WRITE 0x2C; } >"$work/want"
expect_same stderr "$work/got" "$work/want"
name="--reglog 'CRT off eq 0 0'"
run -l off --reglog "CRT log eq 0 0" --reglog "CRT off eq 0 0" -c ""
expect_rc 0
! grep -qE '^(READ|WRITE) ' "$rest" || fail "a rule set off still logs"
# Only the last write has CFG_CPU_RST clear; a rule off logs nothing.
name="--reglog picks accesses by value"
run -l off --reglog "CRT.DIGITAL_BLOCK_RESET_CONFIG 2 eq 0x2 0" --reglog "LD_LIA 0 eq 0 0" -c ""
expect_rc 0
expect_err "$(decoded_288 WRITE 0x2C)"$'\n'
# A failing load is dumped too, before it is undone; immediate mode prints each access at once.
# Transfer 414 of a load with the sample firmware (36 for the PLL, 376 for the image) is the
# CPU's release, which is logged before it goes out.
name="--reglog-immediate on a failing load"
run -l off --reglog-immediate --reglog "0x288 2 eq 0 0" --set fail_transfer=414 -c ""
expect_rc 3
expect_err "${reset_config_log}insmod: pmd_dev_init returned -1 EPERM (Operation not permitted): pmd_dev_i2c_op: Error in write operation to PMD"$'\n'
name="--reglog of a register that does not exist"
run --reglog "CRT.BOGUS 2 eq 0 0" -c "echo never"
expect_rc 2
expect_out ""
expect_err "pmd-board: --reglog 'CRT.BOGUS 2 eq 0 0': no register 'CRT.BOGUS'"$'\n'"Try 'pmd-board --help'."$'\n'
usage_error "--reglog 'CRT 2 eq 0': a rule is 'REG|BLOCK log|off OP MASK VALUE'" --reglog "CRT 2 eq 0"
usage_error "--reglog 'CRT logs eq 0 0': the rule's flag is log, off or a 32-bit number (log is 2), not 'logs'" --reglog "CRT logs eq 0 0"
usage_error "--reglog 'CRT 2 ge 0 0': OP must be eq, ne, gt, lt or a number, not 'ge'" --reglog "CRT 2 ge 0 0"

# --- bring-up: the sample firmware on a fresh root, the bus cost of the load -------------------
# 414 transfers: 36 for the PLL, 2 for each of the sample image's 188 chunks, 2 for the CPU's
# release; 9 clocks a byte with its acknowledge, start and stop, a repeated start for reads.
bring_up_cost=$'bring-up: 414 transfers, 9264 bytes, 84410 clocks, 844.100 ms at 100 kHz'
name="a fresh root gets the sample firmware"
run -l off -c "file read fw 16; reg field CRT.DIGITAL_BLOCK_RESET_CONFIG.CFG_CPU_RST"
expect_rc 0
expect_line stderr "$err" "pmd-board: installed the sample firmware image, 3002 bytes, as $root/etc/pmd_fw_img.bin"
expect_line stderr "$err" "$bring_up_cost"
[ "$(wc -c <"$root/etc/pmd_fw_img.bin")" -eq 3002 ] || fail "the sample image is not 3002 bytes"
first16_hex=$(od -An -tx1 -N16 -v "$root/etc/pmd_fw_img.bin" | sed 's/^ *//')
first16_ascii=$(head -c 16 "$root/etc/pmd_fw_img.bin" | LC_ALL=C tr '\000-\037\177-\377' '.')
expect_out "$dump_header"$'\n'"0000: $first16_hex    $first16_ascii"$'\nCRT.DIGITAL_BLOCK_RESET_CONFIG.CFG_CPU_RST[1:1]: 0x0\n'
name="an image already there is kept"
rm -rf "$root"
mkdir -p "$root/etc"
printf '\x01\x02\x03\x04' >"$root/etc/pmd_fw_img.bin"
"${emulator[@]}" "$board" --root "$root" -l off --set i2c_khz=400 -c "file read fw 4" </dev/null >"$out" 2>"$err"
rc=$?
expect_rc 0
expect_out $'      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0000: 01 02 03 04                                        ....\n'
expect_no_line_with stderr "$err" "installed"
expect_line stderr "$err" "bring-up: 40 transfers, 459 bytes, 4230 clocks, 10.575 ms at 400 kHz"

name="download"
run -l off -c "download; bus"
expect_rc 0
expect_out $'download: 3002 bytes in 188 chunks; bus: 376 transfers, 8828 bytes, 80392 clocks, 803.920 ms at 100 kHz\nbus: 790 transfers, 18092 bytes, 164802 clocks, 1648.020 ms at 100 kHz\n'

# --- the two files and the calibration file's values -------------------------------------------
name="file write and read"
printf '\xaa\xbb\xcc' >"$work/bytes"
run -l off -y -c "file write reg 1 2 3 4 5; file read reg 5; file write fw @$work/bytes; file read fw 3; file read reg 6"
expect_rc 1
expect_out $'      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0000: 01 02 03 04 05                                     .....\n      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0000: aa bb cc                                           ...\n'
expect_line stderr "$rest" "pmd-board: -c:1: file read reg 6: failed (-1): $root/data/pmd_reg holds 5 bytes, fewer than the 6 asked, and a read gets all it asks or fails"
[ "$(od -An -tx1 "$root/data/pmd_reg" | tr -d ' \n')" = 0102030405 ] || fail "the calibration file is not the 5 bytes written"
[ "$(stat -c %a "$root/data/pmd_reg")" = 600 ] || fail "the calibration file is not mode 0600"

name="regfile write and read"
run -l off -c "regfile write CRT.CPU_STATUS 0x12345678; regfile read 0x294; regfile read LD_LIA.LD_LIA_PARAM"
expect_rc 0
expect_out $'CRT.CPU_STATUS: 0X12345678\n    reserved0[31:2]: 0x48D159E\n    STAT_CPU_IDLE_MODE[1:1]: 0x0\n    STAT_CPU_STOP_MODE[0:0]: 0x0\nLD_LIA.LD_LIA_PARAM: 0X00000000\n    reserved_for_eco0[31:0]: 0x0\n'
[ "$(od -An -tx1 -j 260 -N4 "$root/data/pmd_reg" | tr -d ' \n')" = 12345678 ] || fail "bytes 0x104 to 0x107 of the file are not 12 34 56 78"
unknown_name_regfile() { # message command
  name="unknown name: $2"
  run -l off -c "echo first; $2"
  expect_rc 2
  expect_out ""
  expect_err "pmd-board: -c:1: regfile: $1"$'\n'
}
unknown_name_regfile "no register at 0x282 (nearest: CRT.SW_RESET_CONFIG at 0x280, CRT.CLOCK_SOURCE_CONFIG at 0x284)" "regfile read 0x282"
command_usage_error "file read reg|fw LEN | file write reg|fw @PATH|BYTE..." "file read flash 4"
command_usage_error "regfile write: VALUE must be a 32-bit number, not 'x'" "regfile write CRT.CPU_STATUS x"

# --- messages with the PMD's firmware -----------------------------------------------------------
name="msg set then get"
run -l off -c "msg set 128 1 2 3 4 5 6 7 0xFFFF; msg get 0; msg set 129 0x55; bus"
expect_rc 0
expect_out $'0x0001 0x0002 0x0003 0x0004 0x0005 0x0006 0x0007 0xffff\nbus: 448 transfers, 9655 bytes, 88014 clocks, 880.140 ms at 100 kHz\n'

name="msg of the wrong kind, and of no length"
run -l off -k -c "msg set 5 1; msg get 0x80; msg get 1; msg set 129 1 2; echo next"
expect_rc 1
expect_out $'next\n'
# Told from the driver's own table, in words, as pmdctl tells them; the driver's error lines after.
messages="get 0 of 8 words, set 128 of 8 words and set 129 of 1 word"
expect_err "pmd-board: -c:1: msg set 5 1: failed (-1): 5 is a get message (ids below 128), which msg get sends: pmd_set_msg_check: msg_id = 5  is not a set msg
pmd-board: -c:1: msg get 0x80: failed (-1): 128 is a set message (ids 128 and up), which msg set sends: pmd_get_msg_check: msg_id = 80 is not a get msg
pmd-board: -c:1: msg get 1: failed (-1): the driver has no message 1: its messages are $messages
pmd-board: -c:1: msg set 129 1 2: failed (-1): set 129 takes 1 word, not 2
"
run -l off -c "msg set 0x100 1"
expect_rc 1
expect_err "pmd-board: -c:1: msg set 0x100 1: failed (-1): the driver has no message 256: its messages are $messages: pmd_msg_handler: ,Wrong msg id 100"$'\n'

name="a firmware that never answers"
run -l off --set mailbox_silent=1 -c "msg get 0"
expect_rc 1
expect_err "pmd-board: -c:1: msg get 0: failed (-1): abort_msg: Msg transaction failed"$'\n'
command_usage_error "msg get ID | msg set ID WORD... (the driver's messages: get 0 of 8 words, set 128 of 8 words and set 129 of 1 word)" "msg get"
command_usage_error "msg set: WORD must be 0 to 0xFFFF, not '0x10000'" "msg set 129 0x10000"

# --- the command line as engineers use it ------------------------------------------------------
name="--version"
run --version
expect_rc 0
expect_out $'pmd-board 0.9.0\n'
[ -e "$root" ] && fail "--version created the board's root"

name="a read longer than one request is split"
run -l off --trace-i2c "$work/split" -c "i2c read dram 0 512; i2c write iram 0x100 $(seq -s ' ' 1 310 | sed 's/[0-9]*/0x5A/g')"
expect_rc 0
[ "$(wc -l <"$out")" = 33 ] || fail "the 512-byte read printed $(wc -l <"$out") lines, expected a header and 32 rows"
[ "$(grep -c '^R 2 ' "$work/split")" = 2 ] && grep -q '^R 2 07010000012c 212 212 ' "$work/split" ||
  fail "the read did not go as 300 and 212 bytes"
grep -q '^W 1 070000000100\(5a\)\{300\} 306$' "$work/split" && grep -q '^W 1 07000000022c\(5a\)\{10\} 16$' "$work/split" ||
  fail "the 310-byte write did not go as 300 and 10 bytes"

# Each row: what was typed, then the output it must give.
words_case() { # name commands expected-stdout
  name=$1
  run -l off -c "$2"
  expect_rc 0
  expect_out "$3"
}
words_case "numbers are never octal" "i2c write dram 0100 1 2 3 4; i2c read dram 100 4" $'      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0060:             01 02 03 04                                ....\n'
words_case "binary numbers" "i2c write dram 0b1000 0b11111111; i2c read dram 8 1" $'      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0000:                         ff                                 .\n'
words_case "client names in any case" "i2c write REG 0x280 1 2 3 4; i2c read Reg 0x280 4" $'      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0280: 01 02 03 04                                        ....\n'
words_case "quotes as in a shell" "echo 'a;b' \"c  d\" e\\;f" $'a;b c  d e;f\n'
words_case "# starts a comment only at the start of a word" "echo a#b # c" $'a#b\n'

name="a quote left open"
run -c "echo 'never"
expect_rc 2
expect_err $'pmd-board: -c:1: the quote \' opened here is not closed\nTry \'pmd-board --help\'.\n'

name="a script with a misspelt command runs nothing"
printf '%s\n' "echo one" "i2c write reg 0x280 1 2 3 4" "# a comment" "" "rge read CRT.CPU_STATUS" "echo six" >"$work/typo.pmd"
run --trace-i2c "$work/typo.trace" --script "$work/typo.pmd"
expect_rc 2
expect_out ""
expect_line stderr "$rest" "pmd-board: $work/typo.pmd:5: unknown command 'rge' (did you mean reg? try: help)"
[ ! -e "$work/typo.trace" ] || fail "the board booted: it made the I2C trace"
[ ! -e "$root" ] || fail "the board booted: it made its root"

name="a script stops at its first failure, and says where"
printf '%s\n' "echo one" "i2c read reg 0x281 4" "echo three" >"$work/stop.pmd"
run -l off --script "$work/stop.pmd"
expect_rc 1
expect_out $'one\n'
expect_err "pmd-board: $work/stop.pmd:2: i2c read reg 0x281 4: failed (-1): check_dword_offset: Invalid offset. Should be 4 byte aligned"$'\n'

name="input is run line by line and stops at a failure"
printf '%s\n' "echo one" "i2c read reg 0x281 4" "echo three" >"$work/lines"
input=$work/lines
run -l off
expect_rc 1
expect_out $'one\n'
expect_line stderr "$rest" "pmd-board: stdin:2: i2c read reg 0x281 4: failed (-1): check_dword_offset: Invalid offset. Should be 4 byte aligned"

name="input: a wrong line stops with status 2"
printf '%s\n' "echo one" "bogus" "echo three" >"$work/lines"
input=$work/lines
run -l off
expect_rc 2
expect_out $'one\n'
expect_line stderr "$rest" "pmd-board: stdin:2: unknown command 'bogus' (did you mean bus? try: help)"

name="a profile with spaces and comments"
printf '%s\n' "# the lab's board" "i2c_khz = 400   # a fast bus" "alarm_irq = none" >"$work/spaces.board"
run -l off --board "$work/spaces.board" -c "bus"
expect_rc 0
grep -q ' at 400 kHz$' "$out" || { fail "i2c_khz = 400 was not taken"; show stdout "$out"; }

name="the demo runs whole"
run -l off --script "$(dirname "$0")/../../tools/pmd-board/demo.pmd"
expect_rc 0
[ "$(grep -c '^== ' "$out")" = 13 ] || { fail "the demo printed $(grep -c '^== ' "$out") section lines, expected 13"; show stdout "$out"; }
expect_line stdout "$out" "0x1111 0x2222 0x3333 0x4444 0x5555 0x6666 0x7777 0x8888"
[[ $(tail -n 1 "$out") == "bus: "*" transfers, "* ]] || fail "the demo does not end with the bus's cost"

name="the README's example profile"
run -l off --board "$(dirname "$0")/../../examples/lab-board.profile" -c "bus"
expect_rc 0
grep -q '^bus: 416 transfers, .* at 400 kHz$' "$out" || { fail "the example profile was not taken"; show stdout "$out"; }

name="a PLL that never locks"
run -l off --set pll_lock_after=0 -c ""
expect_rc 3
expect_line stderr "$rest" "insmod: pmd_dev_init returned -1 EPERM (Operation not permitted): ld_pll_init: PLL lock has failed"

name="insmod says the errno"
run -l off --set chrdev_239_taken=1 -c ""
expect_rc 3
expect_line stderr "$rest" "insmod: pmd_dev_init returned -16 EBUSY (Device or resource busy)"

refused() { # message args...
  local message=$1
  shift
  name="refused: $*"
  run "$@"
  expect_rc 2
  expect_err "pmd-board: $message"$'\n'"Try 'pmd-board --help'."$'\n'
}
refused "board profile: $work is a directory" --board "$work" -c ""
refused "script $work is a directory" --script "$work"
refused "--root needs a directory, not ''" --root "" -c ""

write_fails() { # name message args...
  name=$1
  local message=$2
  shift 2
  rm -rf "$root"
  "${emulator[@]}" "$board" --root "$root" -l off "$@" >/dev/full 2>"$err"
  rc=$?
  expect_rc 1
  expect_line stderr "$err" "$message"
}
write_fails "standard output on a full disk" "pmd-board: cannot write standard output" -c "echo hi"
if [ -w /dev/full ]; then
  name="the I2C trace on a full disk"
  run -l off --trace-i2c /dev/full -c "bus"
  expect_rc 1
  expect_line stderr "$rest" "pmd-board: cannot write the I2C trace /dev/full: a write failed"
fi

# Colour as dmesg gives it: on a terminal, unless NO_COLOR is set or TERM is dumb.
if command -v script >/dev/null; then
  for env_case in "TERM=xterm:yes" "TERM=dumb:no" "NO_COLOR=1:no"; do
    name="colour with ${env_case%:*} on a terminal"
    rm -rf "$root"
    env TERM=xterm ${env_case%:*} script -qec "${emulator[*]} $board --root $root -c 'i2c read reg 0x280 4'" /dev/null >"$out" 2>&1
    if [ "${env_case#*:}" = yes ]; then
      grep -q "$esc" "$out" || fail "no colour on a terminal"
    else
      grep -q "$esc\[0;35m" "$out" && fail "colour although ${env_case%:*}"
    fi
  done
fi

# --- --json: a line of JSON for each command ------------------------------------------------------
name="--json"
run -l off --json -k -c "reg read CRT.CPU_STATUS; msg set 128 1 2 3 4 5 6 7 8; msg get 0; bus; i2c read reg 0x281 4; dmesg"
expect_rc 1
python3 - "$out" <<'PY' || fail "the JSON lines do not carry their fields"
import json, sys
records = [json.loads(line) for line in open(sys.argv[1])]
assert [r["command"][0] for r in records] == ["reg", "msg", "msg", "bus", "i2c", "dmesg"], records
reg, msg_set, msg_get, bus, i2c, dmesg = records
assert reg["status"] == "ok" and reg["where"] == "-c:1"
assert reg["registers"] == [{"name": "CRT.CPU_STATUS", "address": 0x294, "value": 0,
                             "fields": {"reserved0": 0, "STAT_CPU_IDLE_MODE": 0, "STAT_CPU_STOP_MODE": 0}}]
assert msg_get["words"] == [1, 2, 3, 4, 5, 6, 7, 8]
assert bus["transfers"] > 414 and bus["khz"] == 100 and abs(bus["ms"] - bus["clocks"] / 100) < 1e-9
assert i2c["status"] == "failed" and i2c["result"] == -1 and "check_dword_offset" in i2c["error"]
assert any(l.startswith("[ERROR PMD] check_dword_offset,") for l in dmesg["lines"]), dmesg
assert not any("\x1b" in l for l in dmesg["lines"])
PY
grep -q "$esc" "$out" && fail "--json output carries escape bytes"

# --- the board trace: a line per call between the driver and board support -------------------
boot_calls=$(printf '%s\n' "board_get_gpon_optics_type -> 0 type=2" "tolva_system_get -> 0 handle=system" \
  "mirex_attrelem_get_as_buf system 0 -1 52 -> 0 word0=0x00000001" "mirex_put system -> 0" \
  "p_handle_assign_pmd_callback pmd_isr_callback -> 0" "board_get_pmd_alarm_irq -> 0 irq=21" \
  "ext_irq_connect 21 0 pmd_isr -> 0" "board_get_pmd_reset_gpio -> 0 gpio=0x8017" "gpio_set_dir 23 1 -> 0" \
  "board_set_gpio_state 0x8017 0 -> 0")$'\n'
alarm_calls=$(printf '%s\n' "> pmd_isr 21 0" "_pmd_gpon_isr_wrapper 21 0 -> 0" "< pmd_isr 21 0 -> 1" "> pmd_isr_callback" \
  "board_get_pmd_alarm_irq -> 0 irq=21" "ext_irq_enable 21 1 -> 0" "< pmd_isr_callback -> 1")$'\n'
exit_calls=$'board_get_pmd_alarm_irq -> 0 irq=21\next_irq_enable 21 0 -> 0\n'
# The session's rmmod and insmod of a default board, as they print them.
rmmod_out=$'close: fd 0\nrmmod: pmd_dev unloaded\nrmmod: took back the handler of interrupt 21\nrmmod: took back the GPON callback\ncharacter devices: none\n'
insmod_out=$'bring-up: 414 transfers, 9264 bytes, 84410 clocks, 844.100 ms at 100 kHz\ninsmod: pmd_dev loaded\nopen: fd 0 on laser_dev 239:0\n'
board_trace_case() { # name expected-stdout expected-trace args...
  name="--trace-board: $1"
  local want_out=$2 want_trace=$3
  shift 3
  run -l off --trace-board "$work/board.trace" "$@"
  expect_rc 0
  expect_out "$want_out"
  expect_err ""
  expect_exactly "board trace" "$work/board.trace" "$want_trace"
}
board_trace_case "boot and alarm" "$alarm_line" "$boot_calls$alarm_calls$exit_calls" -c "alarm"
# Without the data path's system object the driver takes the board as not running the GPON
# stack: the load succeeds, and the alarm is never forwarded, acknowledged or turned on again.
board_trace_case "no system object" $'alarm: interrupt 21 delivered 1, line masked, GPON callback ran 0, PMD alarm still raised\n' \
  "$(head -n 1 <<<"$boot_calls")"$'\ntolva_system_get -> -1\n'"$(tail -n +5 <<<"$boot_calls")"$'\n> pmd_isr 21 0\n< pmd_isr 21 0 -> 1\n'"$exit_calls" \
  --set datapath_system_object=0 -c "alarm"
board_trace_case "rmmod and insmod" "$rmmod_out$insmod_out" "$boot_calls$exit_calls$boot_calls$exit_calls" -c "rmmod; insmod"

name="--trace-board to a file that cannot be written"
run --trace-board "$work/absent/board.trace" -c "echo never"
expect_rc 2
expect_out ""
expect_err "pmd-board: cannot write the board trace $work/absent/board.trace: No such file or directory"$'\n'
if [ -w /dev/full ]; then
  name="the board trace on a full disk"
  run -l off --trace-board /dev/full -c "echo hi"
  expect_rc 1
  expect_out $'hi\n'
  expect_err $'pmd-board: cannot write the board trace /dev/full: a write failed\n'
fi

# --- insmod and rmmod within a session --------------------------------------------------------
session_case() { # name rc stdout stderr args...
  name="session: $1"
  local want_rc=$2 want_out=$3 want_err=$4
  shift 4
  run -l off "$@"
  expect_rc "$want_rc"
  expect_out "$want_out"
  expect_err "$want_err"
}
session_case "rmmod, insmod, a request" 0 "$rmmod_out$insmod_out$write_read_out" "" -c "rmmod; insmod; $write_read"
# Transfer 419 is the fifth of the second load, the reference clock's result: that load fails,
# the commands on laser_dev fail until the next one succeeds.
failed_insmod_out=$'bring-up: 5 transfers, 58 bytes, 535 clocks, 5.350 ms at 100 kHz\ninsmod: took back the handler of interrupt 21\ninsmod: took back the GPON callback\n'
failed_insmod_err='pmd-board: -c:1: insmod: pmd_dev_init returned -1 EPERM (Operation not permitted): pmd_dev_i2c_op: Error in read operation to PMD; ld_pll_init: pll error: External reference clock frequency failure'
session_case "a failed insmod, then commands on laser_dev" 1 "$rmmod_out$failed_insmod_out$insmod_out"$'      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0280: 00 00 00 00                                        ....\n' \
  "$failed_insmod_err"$'\npmd-board: -c:1: i2c read reg 0x280 4: pmd_dev is not loaded, so no laser_dev is open (insmod loads it)\npmd-board: -c:1: msg get 0: pmd_dev is not loaded, so no laser_dev is open (insmod loads it)\npmd-board: -c:1: open 0: laser_dev 239:0: -6 ENXIO (No such device or address)\npmd-board: -c:1: close: no descriptor of laser_dev is open\n' \
  --set fail_transfer=419 -k -c "rmmod; insmod; i2c read reg 0x280 4; msg get 0; open 0; close; insmod; i2c read reg 0x280 4"
session_case "a failed insmod stops a script" 1 "$rmmod_out$failed_insmod_out" "$failed_insmod_err"$'\n' \
  --set fail_transfer=419 -c "rmmod; insmod; echo never"
session_case "rmmod and insmod twice" 1 "$rmmod_out$insmod_out" \
  $'pmd-board: -c:1: rmmod: pmd_dev is not loaded\npmd-board: -c:1: insmod: pmd_dev is already loaded\n' -k -c "rmmod; rmmod; insmod; insmod"
session_case "rmmod closes every descriptor" 0 \
  $'open: fd 1 on laser_dev 239:1\nopen: fd 2 on laser_dev 239:2\nclose: fd 0\nclose: fd 1\nclose: fd 2\n'"$(tail -n +2 <<<"$rmmod_out")"$'\n' \
  "" -c "open 1; open 2; rmmod"
# The access log's rules are set at every load: the first load's one write with the CPU's reset
# clear, and the second's four, each after its read.
session_case "--reglog at each load" 0 "$rmmod_out$insmod_out" \
  "$(decoded_288 WRITE 0x2C; for i in 1 2 3 4; do decoded_288 READ 0x2C; decoded_288 WRITE 0x2C; done)"$'\n' \
  --reglog "CRT.DIGITAL_BLOCK_RESET_CONFIG 2 eq 0x2 0" -c "rmmod; insmod"
command_usage_error "insmod takes no arguments" "insmod now"
command_usage_error "rmmod takes no arguments" "rmmod -f"

# The end of a session unloads only what is loaded: one exit, no complaint.
name="a session that ends unloaded"
run -c "rmmod"
expect_rc 0
[ "$(grep -cxF -- "$exit_line" "$err")" = 1 ] || { fail "the driver's exit did not run exactly once"; show stderr "$err"; }
expect_no_line_with stderr "$err" "rmmod: -"

# --- open and close: several descriptors, the commands on the one opened last ---------------------
session_case "open and close" 1 \
  $'open: fd 1 on laser_dev 239:1\nopen: fd 2 on laser_dev 239:255\n      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0280: 12 34 56 78                                        .4Vx\nclose: fd 2\nclose: fd 0\n      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0280: 12 34 56 78                                        .4Vx\nclose: fd 1\n' \
  $'pmd-board: -c:1: i2c read reg 0x280 4: no descriptor of laser_dev is open (open MINOR opens one)\n' \
  -k -c "i2c write reg 0x280 0x12 0x34 0x56 0x78; open 1; open 255; i2c read reg 0x280 4; close; close 0; i2c read reg 0x280 4; close; i2c read reg 0x280 4"
session_case "open and close that fail" 1 "" \
  $'pmd-board: -c:1: open 256: laser_dev 239:256: -6 ENXIO (No such device or address)\npmd-board: -c:1: close 7: -9 EBADF (Bad file descriptor)\n' \
  -k -c "open 256; close 7"
command_usage_error "open MINOR [ro|wo|rw]: MINOR is 0 to 0xFFFFF" "open"
command_usage_error "open MINOR [ro|wo|rw]: ro opens it read-only, wo write-only, rw both, not 'rx'" "open 0 rx"

# A read-only descriptor: the driver answers its readers and refuses its writers with EBADF, before
# the bus (the bus figures move by the one read alone), and the board says which descriptor that
# was. A write-only one has its writers and its readers answered. Each command uses the descriptor
# opened last, so after the close the read-only one again.
dump_280() { printf '%s\n0280: %s\n' "$dump_header" "$1"; }
refused_on_ro=": -9 EBADF (Bad file descriptor): fd 1 on laser_dev 239:0 is open read-only (open MINOR rw opens one for writing)"
session_case "a read-only and a write-only descriptor" 1 \
  "open: fd 1 on laser_dev 239:0, read-only
bus: 415 transfers, 9275 bytes, 84511 clocks, 845.110 ms at 100 kHz
$(dump_280 '01 02 03 04                                        ....')
laser-temp: 0
bus: 416 transfers, 9287 bytes, 84622 clocks, 846.220 ms at 100 kHz
open: fd 2 on laser_dev 239:1, write-only
$(dump_280 '09 0a 0b 0c                                        ....')
close: fd 2
" \
  "pmd-board: -c:1: i2c write reg 0x280 5 6 7 8$refused_on_ro
pmd-board: -c:2: regfile write CRT.CPU_STATUS 1$refused_on_ro
pmd-board: -c:3: i2c write reg 0x280 5 6 7 8$refused_on_ro
" \
  -k -c "i2c write reg 0x280 1 2 3 4; open 0 ro; bus; i2c read reg 0x280 4; i2c write reg 0x280 5 6 7 8
         regfile write CRT.CPU_STATUS 1; optics laser-temp; bus; open 1 wo; i2c write reg 0x280 9 10 11 12
         i2c read reg 0x280 4; close; i2c write reg 0x280 5 6 7 8"
name="--json: the descriptor each command used"
run -l off --json -k -c "open 2 ro; i2c write reg 0x280 1; i2c read reg 0x280 4; close; i2c read reg 0x280 4"
expect_rc 1
python3 - "$out" <<'PY' || fail "the JSON lines do not name the descriptors"
import json, sys
opened, write, read, closed, read_again = [json.loads(line) for line in open(sys.argv[1])]
assert (opened["fd"], opened["minor"], opened["mode"]) == (1, 2, "read-only"), opened
assert (write["status"], write["fd"], write["result"]) == ("failed", 1, -9), write
assert write["error"].endswith("fd 1 on laser_dev 239:2 is open read-only (open MINOR rw opens one for writing)"), write
assert (read["status"], read["fd"], read_again["fd"]) == ("ok", 1, 0), (read, read_again)
PY
command_usage_error "close [FD]: FD is a descriptor number" "close fd0"

# --- tick: the virtual clock, the heartbeat every 60 s and its worker's cycles ------------------
session_case "tick" 0 \
  $'tick: 120 s, 2 timer runs, worker cycles 2\ntick: 59 s, 0 timer runs, worker cycles 0\ntick: 1 s, 1 timer run, worker cycles 1\ntick: 0 s, 0 timer runs, worker cycles 0\n' \
  "" --clock virtual -c "tick 120; tick 59; tick 1; tick 0"
session_case "tick once unloaded" 0 "$rmmod_out"$'tick: 600 s, 0 timer runs, worker cycles 0\n' "" --clock virtual -c "rmmod; tick 600"
for clock in "" "--clock real"; do
  name="tick on the real clock ${clock:-by default}"
  # shellcheck disable=SC2086
  run -l off $clock -c "echo never; tick 1"
  expect_rc 2
  expect_out ""
  expect_err $'pmd-board: -c:1: tick: the board runs on the real clock; use --clock virtual\n'
done
for words in "tick" "tick 86401" "tick 1.5"; do
  name="command usage: $words"
  run -l off --clock virtual -c "echo never; $words"
  expect_rc 2
  expect_err $'pmd-board: -c:1: tick SECONDS: SECONDS is 0 to 86400\n'
done
usage_error "--clock takes virtual or real, not 'sometimes'" --clock sometimes

# --- ioctl NUMBER rec: one raw request with the record's fields, its buffer shown whole -----------
ioctl_rec_case() { # rc commands stdout
  session_case "$2" "$1" "$3" "" -k -c "$2"
}
ioctl_rec_case 0 "i2c write reg 0x280 0x12 0x34 0x56 0x78; ioctl 0x400C4F0C rec 0 0x280 4 size=8 fill=0xee" \
  $'ioctl 0x400C4F0C: 0\n      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0000: 12 34 56 78 ee ee ee ee                            .4Vx....\n'
ioctl_rec_case 0 "ioctl 0x800C4F0B rec 0 0x280 4 data=1,2,3,4; i2c read reg 0x280 4" \
  $'ioctl 0x800C4F0B: 0\n      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0000: 01 02 03 04                                        ....\n      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0280: 01 02 03 04                                        ....\n'
ioctl_rec_case 0 "ioctl 0x400C4F0C rec 0 0x280 0" $'ioctl 0x400C4F0C: 0\n'
ioctl_rec_case 0 "ioctl 0x40024F07 rec 0 0 2 fill=0x5a" $'ioctl 0x40024F07: 0\n      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0000: 5a 5a                                              ZZ\n'
name="ioctl rec: LEN past the buffer"
run -l off -c "ioctl 0x400C4F0C rec 0 0x280 8 size=4"
expect_rc 1
expect_out $'ioctl 0x400C4F0C: 4\n      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n0000: 00 00 00 00                                        ....\n'
expect_err $'pmd-board: -c:1: ioctl 0x400C4F0C rec 0 0x280 8 size=4: 4 bytes not copied: pmd_dev_i2c_op: read client REG offset 280 in length 8\n'
# One request however long: the driver moves 300 bytes of LEN 400, the rest keeps its fill.
name="ioctl rec: one request"
run -l off --trace-i2c "$work/rec.trace" -c "ioctl 0x400C4F0C rec 2 0 400 fill=0xff"
expect_rc 0
[ "$(wc -l <"$out")" = 27 ] && [ "$(sed -n 3p "$out")" = "0000: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00    ................" ] &&
  [ "$(tail -n 1 "$out")" = "0180: ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff    ................" ] &&
  [ "$(sed -n 21p "$out")" = "0120: 00 00 00 00 00 00 00 00 00 00 00 00 ff ff ff ff    ................" ] || { fail "the buffer is not shown whole"; show stdout "$out"; }
[ "$(tail -n +415 "$work/rec.trace" | cut -d' ' -f1-5)" = "R 2 070100000000 300 300" ] || fail "the request did not go as one read of 300 bytes"
rec_usage="ioctl NUMBER rec CLIENT OFFSET LEN [size=N] [fill=B] [data=B,B,...]"
command_usage_error "$rec_usage" "ioctl 0x400C4F0C rec 0 0x280"
command_usage_error "ioctl: NUMBER is a 32-bit command number, not 'x'" "ioctl x rec 0 0 4"
command_usage_error "ioctl rec: CLIENT must be 0 to 255, not '256'" "ioctl 0x400C4F0C rec 256 0 4"
command_usage_error "ioctl rec: LEN must be 0 to 0xFFFF, not '0x10000'" "ioctl 0x400C4F0C rec 0 0 0x10000"
command_usage_error "ioctl rec: size= takes 0 to 65535, not '65536'" "ioctl 0x400C4F0C rec 0 0 4 size=65536"
command_usage_error "ioctl rec: fill= takes a byte, not '0x100'" "ioctl 0x400C4F0C rec 0 0 4 fill=0x100"
command_usage_error "ioctl rec: data= takes bytes separated by commas, not '1,,2'" "ioctl 0x400C4F0C rec 0 0 4 data=1,,2"
command_usage_error "ioctl rec: data= has 5 bytes, more than the buffer's 4" "ioctl 0x400C4F0C rec 0 0 4 data=1,2,3,4,5"
command_usage_error "ioctl rec: 'colour=1' is not size=N, fill=B or data=B,B,..." "ioctl 0x400C4F0C rec 0 0 4 colour=1"

# --- ioctl NUMBER ADDRESS and the board's user memory ------------------------------------------
# The board keeps its user memory mapped for the whole run: the buffer at 0x10000000, 300 bytes,
# and the record at 0x10002000, 12 bytes, each with nothing mapped after it up to the next page
# but one. mem puts bytes and records there; ioctl NUMBER ADDRESS hands the driver any address.
mem_head='          0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef'
# A getter's 4 bytes inside the buffer, across its end (2 of them land), at its end and on the
# guard page (none do).
session_case "ioctl: a getter inside, across the end of and past the buffer" 1 \
  "ioctl 0x40024F08: 0
ioctl 0x40024F08: 2
ioctl 0x40024F08: 4
ioctl 0x40024F08: 4
$mem_head
10000120: 00 00 00 00 aa aa aa aa aa aa 00 00                ............
" \
  "pmd-board: -c:2: ioctl 0x40024F08 0x1000012A: 2 bytes not copied
pmd-board: -c:2: ioctl 0x40024F08 0x1000012C: 4 bytes not copied
pmd-board: -c:3: ioctl 0x40024F08 0x10001000: 4 bytes not copied
" \
  -k -c "mem write 0x10000120 0xaa 0xaa 0xaa 0xaa 0xaa 0xaa 0xaa 0xaa 0xaa 0xaa 0xaa 0xaa
         ioctl 0x40024F08 0x10000120; ioctl 0x40024F08 0x1000012A; ioctl 0x40024F08 0x1000012C
         ioctl 0x40024F08 0x10001000; mem read 0x10000120 12"
# A readable record in the record's room and at a chosen place in the buffer; then records of which
# only 8, 4, 1 or none of the 12 bytes can be read: the count not read is the result, and the
# driver reads nothing more (the data the first two read stay as they were).
session_case "ioctl: records whole and in part" 1 \
  "ioctl 0x400C4F0C: 0
ioctl 0x400C4F0C: 0
ioctl 0x400C4F0C: 4
ioctl 0x400C4F0C: 4
ioctl 0x400C4F0C: 8
ioctl 0x400C4F0C: 11
ioctl 0x400C4F0C: 12
$mem_head
10000000: 01 02 03 04 00 00 00 00 01 02 03 04                ............
" \
  "pmd-board: -c:3: ioctl 0x400C4F0C 0x10000124: 4 bytes not copied
pmd-board: -c:3: ioctl 0x400C4F0C 0x10002004: 4 bytes not copied
pmd-board: -c:3: ioctl 0x400C4F0C 0x10002008: 8 bytes not copied
pmd-board: -c:4: ioctl 0x400C4F0C 0x1000200B: 11 bytes not copied
pmd-board: -c:4: ioctl 0x400C4F0C 0x1000200C: 12 bytes not copied
" \
  -k -c "i2c write reg 0x280 1 2 3 4; mem rec 0x10002000 0 0x280 4 0x10000000; ioctl 0x400C4F0C 0x10002000
         mem rec 0x10000120 0 0x280 4 0x10000008; ioctl 0x400C4F0C 0x10000120; i2c write reg 0x280 9 9 9 9
         ioctl 0x400C4F0C 0x10000124; ioctl 0x400C4F0C 0x10002004; ioctl 0x400C4F0C 0x10002008
         ioctl 0x400C4F0C 0x1000200B; ioctl 0x400C4F0C 0x1000200C; mem read 0x10000000 12"
# A read whose data run past the buffer's end: the PMD was read, the bytes up to the end land.
session_case "ioctl: a record whose data cross the end of the buffer" 1 \
  "ioctl 0x400C4F0C: 4
$mem_head
10000120:             ee ee ee ee 01 02 03 04                    ........
" \
  "pmd-board: -c:2: ioctl 0x400C4F0C 0x10002000: 4 bytes not copied: pmd_dev_i2c_op: read client REG offset 280 in length 8
" \
  -k -c "i2c write reg 0x280 1 2 3 4 5 6 7 8; mem write 0x10000124 0xee 0xee 0xee 0xee 0xee 0xee 0xee 0xee
         mem rec 0x10002000 0 0x280 8 0x10000128; ioctl 0x400C4F0C 0x10002000; mem read 0x10000124 8"
# A writer's data from the buffer; the memory stays through an unload and a load.
session_case "ioctl: a writer's data from the user memory, which outlasts rmmod" 0 \
  "ioctl 0x800C4F0B: 0
$(dump_280 'de ad be ef                                        ....')
$rmmod_out$insmod_out$mem_head
10000000: de ad                                              ..
" "" \
  -c "mem write 0x10000000 0xde 0xad 0xbe 0xef; mem rec 0x10002000 0 0x280 4 0x10000000
      ioctl 0x800C4F0B 0x10002000; i2c read reg 0x280 4; rmmod; insmod; mem read 0x10000000 2"
outside_memory="does not lie inside one region of the board's user memory: the buffer at 0x10000000 (300 bytes) or the record at 0x10002000 (12 bytes)"
command_usage_error "mem read ADDRESS LEN | mem write ADDRESS BYTE... | mem rec ADDRESS CLIENT OFFSET LEN BUF" "mem"
command_usage_error "mem read ADDRESS LEN | mem write ADDRESS BYTE... | mem rec ADDRESS CLIENT OFFSET LEN BUF" "mem poke 0x10000000 1"
command_usage_error "mem read: 0x1000012A to 0x1000012D $outside_memory" "mem read 0x1000012A 4"
command_usage_error "mem write: 0x10001FFF to 0x10002000 $outside_memory" "mem write 0x10001FFF 1 2"
command_usage_error "mem rec: 0x10000124 to 0x1000012F $outside_memory" "mem rec 0x10000124 0 0 0 0"
command_usage_error "mem rec: 0x1000200B to 0x10002016 $outside_memory" "mem rec 0x1000200B 0 0 0 0"
command_usage_error "mem read: LEN must be 1 to 300, not '0'" "mem read 0x10000000 0"
command_usage_error "mem read: ADDRESS is a 32-bit user address, not '0x100000000'" "mem read 0x100000000 1"
command_usage_error "mem write ADDRESS BYTE..." "mem write 0x10000000"
command_usage_error "mem write: BYTE must be 0 to 0xFF, not '0x100'" "mem write 0x10000000 0x100"
command_usage_error "mem rec ADDRESS CLIENT OFFSET LEN BUF" "mem rec 0x10002000 0 0 0"
command_usage_error "mem rec: CLIENT must be 0 to 0xFF, not '256'" "mem rec 0x10002000 256 0 0 0"
command_usage_error "mem rec: BUF must be 0 to 0xFFFFFFFF, not '-1'" "mem rec 0x10002000 0 0 0 -1"

# --- dmesg --raw: the same log, each line led by its level ----------------------------------------
name="dmesg --raw"
run -c "i2c write reg 0x280 1 2 3 4; dmesg"
expect_rc 0
sed 's/^/<4>/' "$out" >"$work/raw.want"
run -c "i2c write reg 0x280 1 2 3 4; dmesg --raw"
expect_rc 0
expect_same stdout "$out" "$work/raw.want"
expect_line stdout "$out" "<4>$write_line"
[ "$(head -n 2 "$out")" = $'<4>[DBG PMD] fs_init   : PMD block LD_LIA offset 0 \n<4>' ] || { fail "dmesg --raw does not start with the load's first line"; show stdout "$out"; }

# --- the session's commands under --json ----------------------------------------------------------
name="--json of the session's commands"
run -l off --json --clock virtual -k -c "open 1; close; rmmod; insmod; tick 60; ioctl 0x400C4F0C rec 0 0x280 4 size=6 fill=1; dmesg --raw; rmmod; i2c read reg 0x280 4"
expect_rc 1
python3 - "$out" <<'PY' || fail "the JSON lines do not carry the session's fields"
import json, sys
records = [json.loads(line) for line in open(sys.argv[1])]
opened, closed, rmmod, insmod, tick, rec, raw, rmmod2, i2c = records
assert (opened["fd"], opened["minor"], closed["fd"]) == (1, 1, 1), (opened, closed)
assert rmmod["closed"] == [0] and rmmod["withdrawn"] == ["the handler of interrupt 21", "the GPON callback"], rmmod
assert rmmod["leftovers"] == [] and rmmod["chrdevs"] == [], rmmod
assert insmod["loaded"] and insmod["init_result"] == 0 and insmod["transfers"] == 414 and insmod["fd"] == 0, insmod
assert (tick["seconds"], tick["timer_runs"], tick["worker_cycles"], tick["uptime_ms"]) == (60, 1, 1, 60000), tick
assert rec["result"] == 0 and rec["data"] == [0, 0, 0, 0, 1, 1] and (rec["len"], rec["size"]) == (4, 6), rec
# The kernel log keeps the driver's debug lines whatever -l shows.
assert "<4>[DBG PMD] pmd_dev_exit: " in raw["lines"], raw["lines"][:4]
assert "<4>[ERROR PMD] pmd_periodic_thread,24: kthread_should_stop detected on pmd_dev" in raw["lines"], raw
assert raw["levels"] == [4] * len(raw["lines"]), raw
assert i2c["status"] == "failed" and i2c["error"] == "pmd_dev is not loaded, so no laser_dev is open (insmod loads it)", i2c
PY

# --- a bench's day: a failed load, its reasons at -l off, one's own firmware ----------------------
name="a failed load with -k: the session goes on, and the load has its own record"
rm -rf "$root"
mkdir -p "$root/data/pmd_reg" "$root/etc"
"${emulator[@]}" "$board" --root "$root" -l off -k --json -c "reg read CRT.CPU_STATUS; echo still here" </dev/null >"$out" 2>"$err"
rc=$?
expect_rc 3
reason="pmd_dev_init returned -1 EPERM (Operation not permitted): pmd_dev_file_op: client REG write operation in length 284; pmd_dev_file_op: REG file is a directory, not a regular file; pmd_dev_file_op: Failed to open REG file"
expect_line stderr "$err" "insmod: $reason"
python3 - "$out" "$reason" <<'PY' || fail "the JSON lines do not tell the failed load and the session after it"
import json, sys
boot, reg, echo = [json.loads(line) for line in open(sys.argv[1])]
assert boot == {"where": "boot", "command": ["insmod"], "status": "failed", "error": sys.argv[2], "loaded": False,
                "init_result": -1, "transfers": 0, "bytes": 0, "clocks": 0}, boot
assert reg["status"] == "failed" and reg["error"] == "pmd_dev is not loaded, so no laser_dev is open (insmod loads it)", reg
assert echo["status"] == "ok" and echo["output"] == "still here\n", echo
PY

name="a failed load without -k ends the run"
rm -rf "$root"
mkdir -p "$root/data" "$root/etc/pmd_fw_img.bin"
"${emulator[@]}" "$board" --root "$root" -l off -c "echo never" </dev/null >"$out" 2>"$err"
rc=$?
expect_rc 3
expect_out ""
expect_line stderr "$err" "insmod: pmd_dev_init returned -1 EPERM (Operation not permitted): pmd_dev_i2c_op: write client REG offset 288 in length 4; pmd_get_file_len: IRAM file is a directory, not a regular file; pmd_get_file_len: Fail to open pmd_sw_img"

name="--firmware: the image the load downloads"
head -c 4000 /dev/zero | tr '\0' '\132' >"$work/myfw.bin"
run -l off --firmware "$work/myfw.bin" -c "file read fw 4; file write fw @$work/myfw.bin"
expect_rc 2
expect_out ""
expect_err "pmd-board: -c:1: file write: $work/myfw.bin has more than 300 bytes, and one request replaces the file with at most 300 (--firmware $work/myfw.bin puts a whole image in place before the load)"$'\n'
[ ! -e "$root" ] || fail "the board booted"
run -l off --firmware "$work/myfw.bin" -c "file read fw 4"
expect_rc 0
expect_out "$dump_header"$'\n0000: 5a 5a 5a 5a                                        ZZZZ\n'
cmp -s "$work/myfw.bin" "$root/etc/pmd_fw_img.bin" || fail "the root's image is not the --firmware file"
expect_line stderr "$err" "bring-up: 540 transfers, 12201 bytes, 111158 clocks, 1111.580 ms at 100 kHz"
usage_error "--firmware: cannot read $work/absent.bin: No such file or directory" --firmware "$work/absent.bin"
# The driver's bound, 65535 bytes, in the board's words as in the driver's.
head -c 65535 /dev/zero >"$work/big.bin"
run -l off --firmware "$work/big.bin" -c ''
expect_rc 0
head -c 65536 /dev/zero >"$work/big.bin"
usage_error "--firmware: $work/big.bin has more than 65535 bytes: at most 65535 bytes fit the PMD, as the driver's download takes them" --firmware "$work/big.bin"
usage_error "--firmware: cannot read /dev/zero: Is a character device" --firmware /dev/zero

name="an unknown name in a --reglog rule is refused before the board boots"
run --reglog 'CRTT 2 eq 0 0' -c ""
expect_rc 2
expect_err "pmd-board: --reglog 'CRTT 2 eq 0 0': no block 'CRTT' (did you mean CRT?), and a register is BLOCK.REGISTER or an address"$'\n'"Try 'pmd-board --help'."$'\n'
[ ! -e "$root" ] || fail "the board booted"

# The checks that need another user: as root nothing stops a write. They run as uid 54321, which
# must be unknown to the password database and able to reach the board (a build tree under a
# private directory, such as mktemp's, is out of its reach).
as_other_user() {
  setpriv --reuid=54321 --regid=54321 --clear-groups "$@"
}
other_user=no
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && ! getent passwd 54321 >/dev/null; then
  chmod 755 "$work"
  if as_other_user "${emulator[@]}" "$board" --version </dev/null >/dev/null 2>&1; then
    other_user=yes
  else
    echo "skipped: the checks as uid 54321, which cannot run $board"
  fi
fi

# A root whose data/ the user cannot write.
if [ "$other_user" = yes ]; then
  name="a load that cannot make the calibration file names the file and the errno"
  rm -rf "$root"
  mkdir -p "$root/data" "$root/etc"
  chown -R 54321:54321 "$root"
  chmod 555 "$root/data"
  as_other_user "${emulator[@]}" "$board" --root "$root" -l off -c "echo never" </dev/null >"$out" 2>"$err"
  rc=$?
  expect_rc 3
  expect_line stderr "$err" "insmod: pmd_dev_init returned -1 EPERM (Operation not permitted): open $root/data/.pmd_reg.new: -13 EACCES (Permission denied); pmd_dev_file_op: Failed to open REG file; pmd_dev_file_op: client REG write operation in length 284; pmd_dev_file_op: Failed to open REG file"
  chmod 755 "$root/data"

  name="a load that cannot read the firmware image names the file and the errno"
  rm -rf "$root"
  mkdir -p "$root/data" "$root/etc"
  head -c 100 /dev/zero >"$root/etc/pmd_fw_img.bin"
  chown -R 54321:54321 "$root"
  chmod 000 "$root/etc/pmd_fw_img.bin"
  as_other_user "${emulator[@]}" "$board" --root "$root" -l off -c "echo never" </dev/null >"$out" 2>"$err"
  rc=$?
  expect_rc 3
  expect_line stderr "$err" "insmod: pmd_dev_init returned -1 EPERM (Operation not permitted): open $root/etc/pmd_fw_img.bin: -13 EACCES (Permission denied); pmd_dev_i2c_op: read client REG offset 288 in length 4; pmd_dev_i2c_op: write client REG offset 288 in length 4; pmd_get_file_len: Fail to open pmd_sw_img"
fi

# A user the password database does not know, with no HOME: no state directory shared with others.
if [ "$other_user" = yes ]; then
  name="no HOME and no home: the board refuses, saying why"
  env -u HOME -u XDG_STATE_HOME setpriv --reuid=54321 --regid=54321 --clear-groups "${emulator[@]}" "$board" -c "echo never" </dev/null >"$out" 2>"$err"
  rc=$?
  expect_rc 2
  expect_line stderr "$err" "pmd-board: neither XDG_STATE_HOME nor HOME is set and user 54321 has no home directory, so the board has no state directory of its own (--root DIR gives one)"
fi

# --- checks inside scripts: expect and source ---------------------------------------------------
name="expect and source: a script tests what it saw"
printf '%s\n' "msg set 128 1 2 3 4 5 6 7 8" "expect msg 0 2 3" >"$work/inc.pmd"
printf '%s\n' "reg write CRT.CPU_STATUS 3" "source $work/inc.pmd" "expect reg crt.cpu_status 3" \
  "expect field CRT.CPU_STATUS.STAT_CPU_IDLE_MODE 1" "expect failed i2c read reg 0x282 4" "expect ok echo seen" \
  "expect usage reg read CRT.NOPE" "expect reg CRT.CPU_STATUS 2" "echo never" >"$work/main.pmd"
run -l off --script "$work/main.pmd"
expect_rc 1
expect_out $'seen\n'
expect_err "pmd-board: $work/main.pmd:8: expect reg CRT.CPU_STATUS 2: CRT.CPU_STATUS is 0x00000003, not 0x00000002"$'\n'
run -l off -k -c "expect msg 0 9 0; expect failed echo x; expect ok reg read CRT.CPU_STATUS; echo end"
expect_rc 1
expect_line stderr "$rest" "pmd-board: -c:1: expect msg 0 9 0: word 9 of message 0 is not there: the message has 8 words"
expect_line stderr "$rest" "pmd-board: -c:1: expect failed echo x: the command ended ok, not failed"
[ "$(tail -n 1 "$out")" = end ] || fail "the commands after a failed expect did not run with -k"

name="expect and source: mistakes are found before the board boots"
printf '%s\n' "source $work/main.pmd" >"$work/self.pmd"
printf '%s\n' "echo one" "source $work/self2.pmd" >"$work/self2.pmd"
for case in "expect reg CRT.NOPE 1|-c:1: expect: no register 'CRT.NOPE'" \
  "expect field CRT.CPU_STATUS.STAT_CPU_IDLE_MODE 2|-c:1: expect: CRT.CPU_STATUS.STAT_CPU_IDLE_MODE holds 0 to 0x1, not '2'" \
  "expect sometimes echo|-c:1: expect reg REG VALUE | expect field REG.FIELD VALUE | expect msg ID INDEX VALUE | expect ok|failed|usage COMMAND..." \
  "expect ok rge read|-c:1: expect ok: unknown command 'rge' (did you mean reg? try: help)"; do
  run -c "echo never; ${case%%|*}"
  expect_rc 2
  expect_out ""
  expect_err "pmd-board: ${case#*|}"$'\n'
  [ ! -e "$root" ] || fail "the board booted"
done
run -c "source $work/absent.pmd"
expect_rc 2
expect_line stderr "$err" "pmd-board: -c:1: source: cannot read $work/absent.pmd: No such file or directory"
run -c "source $work/self2.pmd"
expect_rc 2
expect_line stderr "$err" "pmd-board: $work/self2.pmd:2: source $work/self2.pmd: sources nested 16 deep (a file that sources itself?)"
[ ! -e "$root" ] || fail "the board booted"

finish pmd-board
