#!/usr/bin/env bash
# Line coverage of driver/ from replaying fuzz corpora: builds build/fuzz-cov (clang with
# source-based coverage, no sanitizer), runs every input of the seed corpora and of the
# directories given, and prints llvm-cov's report of driver/, file by file and in total.
#   tests/fuzz/coverage.sh [TARGET=DIR...]    e.g. control_device=/tmp/cd-corpus
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/fuzz-cov
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPMD_BUILD_FUZZ=ON -DPMD_BUILD_BENCH=OFF -DPMD_CHECK_DRIVER_SYMBOLS=OFF "-DCMAKE_C_FLAGS=$flags" \
  "-DCMAKE_CXX_FLAGS=$flags" -DCMAKE_SHARED_LINKER_FLAGS=-fprofile-instr-generate \
  -DCMAKE_MODULE_LINKER_FLAGS=-fprofile-instr-generate -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
cmake --build $build >/dev/null

profiles=$(mktemp -d)
trap 'rm -rf "$profiles"' EXIT
declare -A dirs=([control_device]=tests/fuzz/corpus/control_device [msg_transaction]=tests/fuzz/corpus/msg_transaction)
for arg in "$@"; do
  dirs[${arg%%=*}]+=" ${arg#*=}"
done
for target in "${!dirs[@]}"; do
  # %m merges the profile of each object, the driver module's at every unload included.
  # shellcheck disable=SC2086
  # A fresh module at every load: a kept one's counters would go back to nothing at every insmod.
  PMD_FUZZ_FRESH_MODULE=1 LLVM_PROFILE_FILE="$profiles/$target-%m.profraw" $build/tests/fuzz/${target}_fuzz -runs=0 ${dirs[$target]} \
    2>&1 | grep INITED || true
done
llvm-profdata merge -o "$profiles/all.profdata" "$profiles"/*.profraw
llvm-cov report $build/driver/pmd_dev.so -instr-profile="$profiles/all.profdata" -ignore-filename-regex="tests/" driver
