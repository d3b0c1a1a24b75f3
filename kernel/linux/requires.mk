# SPDX-License-Identifier: GPL-2.0-only
# What a kernel must have to carry the driver, checked before anything builds: each lack stops the
# build with one line that says what is missing. (A kernel without CONFIG_MODULES stops earlier,
# in the kernel's own Makefile, with its own words; build-modules and the DKMS package say it in
# one line before make runs.)
# A clean reads this file without the kernel's configuration: it checks nothing.
ifeq ($(CONFIG_MODULES),y)
pmd_kernel := $(or $(KERNELRELEASE),the kernel in $(objtree))

# The driver reaches the PMD only over I2C: Debian's cloud kernels have no I2C core.
ifeq ($(CONFIG_I2C),)
$(error pmd: $(pmd_kernel) has no I2C core (CONFIG_I2C is not set), and the driver reaches the PMD only over I2C: build it for a kernel with CONFIG_I2C)
endif

# The C++ objects are compiled with g++ of the version of the gcc that built the kernel, with that
# kernel's flags: another compiler can refuse them or make code that differs from the kernel's
# (its mitigations, its stack protector, the code it expects of a module).
pmd_dotted = $(shell $(1) -dumpfullversion 2>/dev/null || $(1) -dumpversion 2>/dev/null)
pmd_number = $(shell echo $(1) | awk -F. '{ printf "%d%02d%02d", $$1, $$2, $$3 }')
pmd_cc := $(strip $(CC))
pmd_cc_dotted := $(call pmd_dotted,$(pmd_cc))
pmd_cxx_dotted := $(call pmd_dotted,$(PMD_CXX))
pmd_kernel_cc := $(patsubst "%",%,$(CONFIG_CC_VERSION_TEXT))
pmd_use_kernel_cc := build with the kernel's own compiler (leave CC unset)
ifneq ($(CONFIG_CC_IS_GCC),y)
$(error pmd: $(pmd_kernel) was built by $(pmd_kernel_cc), not gcc; the driver's C++ builds only with the g++ of the kernel's gcc)
endif
ifeq ($(pmd_cc_dotted),)
$(error pmd: CC=$(pmd_cc) is no compiler here, and $(pmd_kernel) was built by $(pmd_kernel_cc): $(pmd_use_kernel_cc))
endif
ifneq ($(shell $(pmd_cc) --version 2>/dev/null | grep -qi clang && echo clang),)
$(error pmd: CC=$(pmd_cc) is clang $(pmd_cc_dotted), and $(pmd_kernel) was built by $(pmd_kernel_cc): $(pmd_use_kernel_cc))
endif
ifneq ($(call pmd_number,$(pmd_cc_dotted)),$(CONFIG_GCC_VERSION))
$(error pmd: CC=$(pmd_cc) is gcc $(pmd_cc_dotted), and $(pmd_kernel) was built by $(pmd_kernel_cc): $(pmd_use_kernel_cc))
endif
ifeq ($(pmd_cxx_dotted),)
$(error pmd: the driver's C++ needs $(PMD_CXX), the g++ beside $(pmd_cc), which built $(pmd_kernel): it is not installed (Debian's package g++-$(firstword $(subst ., ,$(pmd_cc_dotted)))))
endif
ifneq ($(pmd_cxx_dotted),$(pmd_cc_dotted))
$(error pmd: the driver's C++ needs a g++ of gcc $(pmd_cc_dotted), which built $(pmd_kernel), and $(PMD_CXX) is $(pmd_cxx_dotted))
endif
endif
