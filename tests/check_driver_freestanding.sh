#!/usr/bin/env bash
# Fails when the driver module needs anything beyond the platform seam and a short list of C
# library routines, or when a driver object carries global constructors or C++ run-time calls:
# the driver must stay ready for a kernel.
set -u
nm=$1; readelf=$2; module=$3; platform_dir=$4; shift 4
objects=("$@")

allowed_c="memcpy memset memmove memcmp strcmp strncmp strlen strnlen"
# Every function and variable the platform headers declare.
seam=$(cat "$platform_dir"/*.h | grep -oE '\b[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\(' | tr -d '( \t' | sort -u)
seam="$seam $(grep -hoE 'extern [^;(]*\b([A-Za-z_][A-Za-z0-9_]*);' "$platform_dir"/*.h | grep -oE '[A-Za-z_][A-Za-z0-9_]*;' | tr -d ';')"

status=0
for sym in $("$nm" -D --undefined-only "$module" | awk '$1 == "U" {print $2}' | sed 's/@.*//'); do
  if ! grep -qwx -- "$sym" <(printf '%s\n' $seam $allowed_c); then
    echo "driver needs '$sym', which is neither a platform interface nor an allowed C library routine"
    status=1
  fi
done
for obj in "${objects[@]}"; do
  if "$readelf" -S -W "$obj" | grep -qE '\.(init_array|ctors)'; then
    echo "$(basename "$obj"): has global constructors"
    status=1
  fi
  if "$nm" "$obj" | grep -qE ' U (__cxa_|_Zn|_Zd|__gxx_|_Unwind_)'; then
    echo "$(basename "$obj"): calls into the C++ run time"
    status=1
  fi
done
[ $status -eq 0 ] && echo "driver module: platform seam and C library only"
exit $status
