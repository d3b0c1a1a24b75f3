#!/usr/bin/env bash
# pmd-board's bash completion as a Tab meets it: what is offered after each of a table of
# command lines, and every option and command word that the board's --help names among them.
#   completion_test.sh COMPLETION_FILE PMD_BOARD
# PMD_BOARD_EMULATOR, when set, is the command that runs the board (e.g. qemu-user).
set -u
export LC_ALL=C
# shellcheck source=/dev/null
source "$1"
board=$2
read -r -a emulator <<<"${PMD_BOARD_EMULATOR:-}"
# shellcheck source=test_lib.sh
source "$(dirname "$0")/test_lib.sh"
completion_function=_pmd_board

# Within -c the completion asks the board, by the name it was typed as.
tool_on_path pmd-board "$board"
mkdir "$work/dir" "$work/dir/sub"
touch "$work/dir/demo.pmd"
expect_offers --log pmd-board --lo
expect_offers --reglog,--reglog-immediate pmd-board --reg
expect_offers debug,error,off pmd-board --log ''
expect_offers error pmd-board -l e
expect_offers error pmd-board --log = e
expect_offers always,auto,never pmd-board --color ''
expect_offers real,virtual pmd-board --clock ''
expect_offers '' pmd-board --trace-board "$work/dir/absent"
expect_offers 'dmesg --raw' pmd-board -c "'dmesg --"
expect_offers optics_query_fails=,optics_type= pmd-board --set optics_
expect_offers '' pmd-board --set optics_type = ''
expect_offers "$work/dir/demo.pmd,$work/dir/sub" pmd-board --script "$work/dir/"
expect_offers "$work/dir/sub" pmd-board --root "$work/dir/"
expect_offers '' pmd-board dmesg
expect_offers '' pmd-board --reglog ''
expect_offers dmesg,download pmd-board -c "'d"
expect_offers 'optics rx-power' pmd-board -c "'optics rx"
expect_offers 'dmesg; reg dump,dmesg; reg field,dmesg; reg read,dmesg; reg write' pmd-board -c "'dmesg; reg "
expect_offers 'msg get,msg set' pmd-board --command '"msg '
expect_offers '' pmd-board -c "'alarm "
# What the command takes at that place, not one list for every word after the first.
expect_offers 'optics init-params,optics init-rx,optics init-tx' pmd-board -c "'optics i"
expect_offers 'log debug' pmd-board -c "'log d"
expect_offers 'open 1 ro,open 1 rw' pmd-board -c "'open 1 r"
expect_offers 'mem read,mem rec' pmd-board -c "'mem re"
expect_offers 'i2c read iram' pmd-board -c "'i2c read i"
expect_offers 'bus; reg read CRT.CPU_STATUS' pmd-board -c "'bus; reg read CRT.CPU_ST"
expect_offers 'reg field CRT.CPU_STATUS.STAT_CPU_IDLE_MODE' pmd-board -c "'reg field CRT.CPU_STATUS.STAT_CPU_I"
expect_offers 'reg dump CRT,reg dump LD_LIA' pmd-board -c "'reg dump "
expect_offers 'expect ok reg read' pmd-board -c "'expect ok reg r"
expect_offers 'reg read CRT.CPU_STATUS' pmd-board -c "'reg read crt.cpu_st"
expect_offers "source $work/dir/demo.pmd,source $work/dir/sub/" pmd-board -c "'source $work/dir/"
expect_offers "file write fw @$work/dir/demo.pmd" pmd-board -c "'file write fw @$work/dir/d"
expect_offers '' pmd-board -c "'file write fw $work/dir/d"
expect_offers '' pmd-board -c "'i2c read reg "
# exit and quit end the board's interactive line: a command line has no use for them.
expect_offers "$(echo dmesg log i2c optics ioctl alarm bus download file regfile msg regmap reg insmod rmmod open close tick mem echo help expect source |
  tr ' ' '\n' | sort | paste -sd,)" pmd-board -c "'"
expect_offers echo,expect pmd-board -c "'e"
expect_offers '' pmd-board -c "'echo 1; q"
# expect runs any command but expect, exit and quit.
expect_offers 'expect ok echo' pmd-board -c "'expect ok e"
expect_offers '' pmd-board -c "'expect failed q"

# The board's own --help is the list that the completion must keep up with.
"${emulator[@]}" "$board" --help >"$work/help" || fail "pmd-board --help failed"
all_options=$(offers_for pmd-board -)
# Options are what comes before the commands, whose own words (dmesg --raw) are not options.
for option in $(sed '/^Commands.*:$/,$d' "$work/help" | grep -oE -- '(^|[ [])--?[a-zA-Z][a-z0-9-]*' |
  grep -oE -- '-.*' | sort -u); do
  grep -qxF -- "$option" <<<"$all_options" || fail "--help names $option, which is not completed"
done
all_commands=$(offers_for pmd-board -c "'")
for command in $(sed -n '/^Commands.*:$/,$p' "$work/help" | grep -oE '^  [a-z][a-z0-9-]*' | sort -u); do
  [ "$command" != exit ] || continue # the interactive line's alone, as above
  grep -qxF -- "$command" <<<"$all_commands" || fail "--help names the command $command, which is not completed"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "completion: all checks passed"
