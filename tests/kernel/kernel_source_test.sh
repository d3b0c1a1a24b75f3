#!/usr/bin/env bash
# Which kernel sources the debug kernel's build takes: a source whose KASAN quarantine frees
# objects inside its cross-CPU call (as Debian's before 6.1.195-1 do) is refused at once with the
# reason, before anything is unpacked or cached; a fixed one is taken, and so is any for the
# Malta kernel, which has no KASAN. The sources are small tarballs made here, given as a porter
# gives their own (PMD_KERNEL_SOURCE).
#   kernel_source_test.sh SOURCE_DIR
set -u
build=$1/kernel/linux/kernels/build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
failures=0
fail() {
  echo "FAIL: $name: $*"
  sed 's/^/  | /' "$work/err" | head -n 5
  failures=$((failures + 1))
}

# A source tree of one file, mm/kasan/quarantine.c, whose per-CPU removal frees what it takes or
# moves it to a list freed after the call.
source_of() { # name body
  mkdir -p "$work/$1/linux-x/mm/kasan"
  printf 'static void __per_cpu_remove_cache(struct qlist_head *q, void *arg)\n{\n%s\n}\n' "$2" \
    >"$work/$1/linux-x/mm/kasan/quarantine.c"
  tar -cJf "$work/$1.tar.xz" -C "$work/$1" linux-x
}
source_of old $'\tqlist_move_cache(q, &to_free, cache);\n\tqlist_free_all(&to_free, cache);'
source_of fixed $'\traw_spin_lock_irqsave(&sq->lock, flags);\n\tqlist_move_cache(q, &sq->qlist, cache);'
mkdir -p "$work/none/linux-x/mm" && tar -cJf "$work/none.tar.xz" -C "$work/none" linux-x

run() { # kernel source
  PMD_KERNEL_SOURCE=$work/$2.tar.xz PMD_KERNEL_JOBS=1 timeout 60 "$build" "$1" >"$work/out" 2>"$work/err"
  rc=$?
}

name="the debug kernel from a source with the old quarantine"
run debug old
[ "$rc" = 1 ] || fail "exit status $rc"
grep -qF "kernel debug: refused: PMD_KERNEL_SOURCE=$work/old.tar.xz has the KASAN quarantine of the sources before Debian's 6.1.195-1, which frees objects inside the cross-CPU call of kasan_quarantine_remove_cache: lockdep reports that at boot as an invalid wait context" "$work/err" ||
  fail "no line says why it is refused"
[ -e "$XDG_CACHE_HOME/pmd-kernels" ] && fail "something was cached"

name="the debug kernel from a source without the quarantine"
run debug none
[ "$rc" = 1 ] || fail "exit status $rc"
grep -qF "kernel debug: refused: PMD_KERNEL_SOURCE=$work/none.tar.xz has no mm/kasan/quarantine.c" "$work/err" ||
  fail "no line says why it is refused"

name="the debug kernel from a fixed source"
run debug fixed
grep -qF "kernel debug: PMD_KERNEL_SOURCE=$work/fixed.tar.xz: its KASAN quarantine frees nothing inside the cross-CPU call; taken" "$work/err" ||
  fail "the source was not taken"
grep -qE "^kernel debug: cold build from PMD_KERNEL_SOURCE=$work/fixed.tar.xz into $XDG_CACHE_HOME/pmd-kernels/debug-custom-[0-9a-f]{12}-" "$work/err" ||
  fail "the build did not start from it, under a name of its own"

name="the Malta kernel, without KASAN, from a source with the old quarantine"
run malta old
grep -q "refused" "$work/err" && fail "refused"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "kernel sources: all checks passed"
