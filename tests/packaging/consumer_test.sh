#!/usr/bin/env bash
# A C program of laser_dev's ioctl interface, built against an installed tree as its users build
# it: with the flags pkg-config gives for pmd-ioctl, and with CMake's find_package(pmd).
#   consumer_test.sh CMAKE BUILD_DIR CC GENERATOR VERSION
set -u
cmake=$1 build=$2 cc=$3 generator=$4 version=$5
source_dir=$(cd "$(dirname "$0")/consumer" && pwd)
# shellcheck source=test_lib.sh
source "$(dirname "$0")/test_lib.sh"

install_tree "$cmake" "$build"
want_output=$'laser_dev 239\nI2C_READ 0x400C4F0C number 12\nrecord 12 bytes, offset 0x280, len 4'

expect_runs() { # what, program
  local got
  got=$("$2") || fail "$1: the program failed"
  [ "$got" = "$want_output" ] || fail "$1: the program printed '$got'"
}

# Only the installed tree's .pc files, not the build machine's.
export PKG_CONFIG_LIBDIR=$work/usr/share/pkgconfig
got=$(pkg-config --modversion pmd-ioctl) || fail "pkg-config does not know pmd-ioctl"
[ "$got" = "$version" ] || fail "pkg-config says version '$got'"
read -r -a cflags < <(pkg-config --cflags pmd-ioctl)
if "$cc" -std=c11 -Wall -Wextra -pedantic -Werror "${cflags[@]}" "$source_dir/consumer.c" -o "$work/by-pkg-config" \
  2>"$work/cc.log"; then
  expect_runs pkg-config "$work/by-pkg-config"
else
  fail "the consumer does not compile with pkg-config's flags"
  cat "$work/cc.log"
fi

if "$cmake" -S "$source_dir" -B "$work/cmake-build" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$work/usr" >"$work/cmake.log" 2>&1 &&
  "$cmake" --build "$work/cmake-build" >>"$work/cmake.log" 2>&1; then
  expect_runs find_package "$work/cmake-build/consumer"
else
  fail "the consumer does not build with find_package(pmd)"
  tail -n 20 "$work/cmake.log"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "consumers: all checks passed"
