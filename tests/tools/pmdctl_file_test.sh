#!/usr/bin/env bash
# The target's pmdctl as file(1) sees it: a statically linked big-endian (MSB) MIPS executable,
# which needs nothing of the board's root file system.
#   pmdctl_file_test.sh PMDCTL
set -u
command -v file >/dev/null || { echo "pmdctl: skipped: no file(1)"; exit 0; }
what=$(file -b "$1")
echo "file: $what"
failures=0
for expected in 'ELF 32-bit MSB' 'MIPS' 'statically linked'; do
  case $what in
  *"$expected"*) ;;
  *) echo "FAIL: file(1) does not say '$expected'"; failures=$((failures + 1)) ;;
  esac
done
[ "$failures" -eq 0 ] || exit 1
echo "pmdctl: a static big-endian MIPS executable"
