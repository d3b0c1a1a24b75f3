# The kernel headers the packaging tests build modules against, for tests that need a kernel:
# the running kernel's build tree where it has one, else the headers of the first kernel the VM
# test boots (kernel/linux/vm/kernel-headers). Sourced after test_lib.sh, with $source set to the
# source tree; sets kdir, or ends the test as skipped (77) when there are none.
if [ -d "/lib/modules/$(uname -r)/build" ]; then
  kdir=/lib/modules/$(uname -r)/build
else
  first=$(sed -e '/^#/d' -e '/^$/d' "$source/kernel/linux/vm/kernels" | head -n 1 | cut -d' ' -f1)
  kdir=$("$source/kernel/linux/vm/kernel-headers" "$first") || {
    echo "skipped: no kernel headers to build against ($kdir)"
    exit 77
  }
fi
echo "kernel headers: $kdir"
