# What the packaging tests share: a scratch directory removed at exit, fail() that counts, and an
# install of the build tree into a prefix of the scratch directory, a tool on PATH, and what a
# completion offers after a line of words. Sourced, not run.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# install_tree CMAKE BUILD_DIR: the build installed under $work/usr, or the test ends here.
install_tree() {
  if ! "$1" --install "$2" --prefix "$work/usr" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install failed"
    exit 1
  fi
}

# tool_on_path NAME PROGRAM: PROGRAM (under $emulator, when the test has one) on PATH as NAME, as
# a completion that asks the tool itself finds it: by the name it was typed as.
tool_on_path() {
  mkdir -p "$work/bin"
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${emulator[*]}" "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
  PATH=$work/bin:$PATH
}

# What a Tab offers, one a line and sorted, for the words as bash splits the line: the first is
# the program, the last the word being completed (bash hands the completion function that word
# without its opening quote). The sourced completion's function is $completion_function.
offers_for() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  local cur=${COMP_WORDS[COMP_CWORD]}
  "$completion_function" "$1" "${cur#[\'\"]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect_offers() { # wanted (sorted, ',' between), words...
  local want=${1//,/$'\n'}
  shift
  local got
  got=$(offers_for "$@")
  [ "$got" = "$want" ] || fail "after '$*': offered [${got//$'\n'/, }], expected [${want//$'\n'/, }]"
}
