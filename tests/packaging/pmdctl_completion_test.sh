#!/usr/bin/env bash
# pmdctl's bash completion as a Tab meets it: options and their values, the command words within
# -c and as the words after the options, and every option and command word that pmdctl's --help
# names among them.
#   pmdctl_completion_test.sh COMPLETION_FILE PMDCTL
# PMD_BOARD_EMULATOR, when set, is the command that runs pmdctl (e.g. qemu-user).
set -u
export LC_ALL=C
# shellcheck source=/dev/null
source "$1"
pmdctl=$2
read -r -a emulator <<<"${PMD_BOARD_EMULATOR:-}"
# shellcheck source=test_lib.sh
source "$(dirname "$0")/test_lib.sh"
completion_function=_pmdctl

# The command words the completion asks pmdctl for, by the name it was typed as.
tool_on_path pmdctl "$pmdctl"

mkdir "$work/dir"
touch "$work/dir/laser_dev"
expect_offers --device pmdctl --dev
expect_offers always,auto,never pmdctl --color ''
expect_offers "$work/dir/laser_dev" pmdctl --device "$work/dir/l"
expect_offers reg,regfile,regmap pmdctl re
expect_offers reg,regfile,regmap pmdctl --json re
expect_offers dump,field,read,write pmdctl --device /dev/laser_dev reg ''
expect_offers get,set pmdctl msg ''
expect_offers failed,field pmdctl expect f
expect_offers "reg read" pmdctl -c "'reg r"
expect_offers "msg get 0; msg set" pmdctl -c "'msg get 0; msg s"
expect_offers '' pmdctl -c "'insmod"
expect_offers '' pmdctl tick
# exit and quit end pmdctl's interactive line: a command line has no use for them.
expect_offers echo,expect pmdctl e
expect_offers '' pmdctl q
expect_offers echo,expect pmdctl -c "'e"
# expect runs any command but expect, exit and quit.
expect_offers echo pmdctl expect ok e
expect_offers '' pmdctl expect usage q

# Every option and every command the help names is offered.
help=$("${emulator[@]}" "$pmdctl" --help) || fail "pmdctl --help failed"
all_options=$(offers_for pmdctl -)
for option in $(grep -oE '(^|[ ,])--?[a-zA-Z][-a-zA-Z]*' <<<"$help" | tr -d ' ,' | sort -u); do
  grep -qxF -- "$option" <<<"$all_options" || fail "the help's $option is not offered"
done
all_commands=$(offers_for pmdctl '')
for verb in $(sed -n '/^Commands/,/^Numbers/p' <<<"$help" | grep -oE '^  [a-z0-9]+' | sort -u); do
  [ "$verb" != exit ] || continue # the interactive line's alone, as above
  grep -qxF -- "$verb" <<<"$all_commands" || fail "the help's command $verb is not offered"
done
for verb in $all_commands; do
  grep -qE "^  ([a-z]+, )*$verb(,| |$)" <<<"$help" || fail "$verb is offered but the help has no such command"
done
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "pmdctl completion: all checks passed"
