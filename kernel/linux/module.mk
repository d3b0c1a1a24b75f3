# SPDX-License-Identifier: GPL-2.0-only
# What every module's Kbuild shares: the root of the source tree (two levels above this file, where
# driver/, model/ and the version lie), the version the modules carry, and the rules for C++
# (cxx.mk).
pmd_root := $(abspath $(dir $(lastword $(MAKEFILE_LIST)))/../..)
PMD_VERSION ?= $(shell cat $(pmd_root)/VERSION 2>/dev/null)
ifeq ($(PMD_VERSION),)
$(error pmd: no version in $(pmd_root)/VERSION)
endif

# Every module's C: the source tree's headers, and the version for MODULE_VERSION.
pmd_ccflags := -I$(pmd_root) -DPMD_MODULE_VERSION='"$(PMD_VERSION)"'

include $(pmd_root)/kernel/linux/cxx.mk
