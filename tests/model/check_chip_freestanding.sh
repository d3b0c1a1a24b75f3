#!/usr/bin/env bash
# Fails when the chip core would not build into a kernel module: it is compiled as a kernel build
# would (freestanding, only the compiler's own headers, no exceptions, RTTI, thread-safe statics
# or floating point registers), and its object may then need nothing beyond memcpy and memset,
# run nothing before its first call, and keep no writable state of its own.
#   check_chip_freestanding.sh CXX NM READELF SOURCE_ROOT OBJECT
set -u
cxx=$1; nm=$2; readelf=$3; root=$4; obj=$5

accepts() { "$cxx" "$@" -x c++ -fsyntax-only /dev/null 2>/dev/null; }

flags=(-std=c++20 -O2 -Wall -Wextra -Werror -ffreestanding -nostdinc
       -isystem "$("$cxx" -print-file-name=include)" -fno-exceptions -fno-rtti
       -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-pic)
# Where the target cannot forbid floating point registers, soft float turns any floating point
# into a library call, which the symbol check below refuses.
if accepts -mgeneral-regs-only; then flags+=(-mgeneral-regs-only); else flags+=(-msoft-float); fi
# MIPS code outside a shared object, as the kernel builds it.
accepts -fno-pic -mno-abicalls && flags+=(-mno-abicalls)

"$cxx" "${flags[@]}" -I "$root" -c "$root/model/pmd_chip.cpp" -o "$obj" || {
  echo "pmd_chip.cpp does not compile freestanding"
  exit 1
}

status=0
for sym in $("$nm" --undefined-only "$obj" | awk '{print $NF}'); do
  case $sym in
    memcpy|memset) ;;
    *) echo "pmd_chip.o needs '$sym'"; status=1 ;;
  esac
done
if "$readelf" -S -W "$obj" | grep -qE '\.(init_array|ctors)'; then
  echo "pmd_chip.o has global constructors"
  status=1
fi
if "$nm" "$obj" | grep -qE ' [bBdDuV] '; then
  echo "pmd_chip.o keeps writable state of its own:"
  "$nm" "$obj" | grep -E ' [bBdDuV] '
  status=1
fi
[ $status -eq 0 ] && echo "chip core: freestanding, memcpy and memset only"
exit $status
