# SPDX-License-Identifier: GPL-2.0-only
# C++ in a kernel module, for the Kbuild files here. A C++ object is built as Kbuild builds a C
# object of the same module: with the flags this kernel's build gives its C (the kernel's and a
# module's, as Kbuild holds them for the object at hand, so the code model, the mitigations,
# the stack protector, the mcount calls and, where the kernel has them, the ENDBR marks come
# from the kernel itself, on any architecture), less only what g++ refuses; then the C++ dialect
# without exceptions, RTTI or thread-safe statics, and the project's warnings. After the compile
# come Kbuild's own steps for a C object: objtool (ORC, return and retpoline sites, the checks)
# and the mcount records where the compiler does not write them. Each module's Kbuild includes
# this (through module.mk); its C++ sources lie in the source tree's driver/ and model/
# (pmd_root), and their objects in the module's own folder.
PMD_CXX ?= $(subst gcc,g++,$(CC))

# What the kernel's C flags hold that g++ refuses, each after why it is C's alone.
# The C dialect: the driver is C++20, given below.
pmd_cxx_refused := -std=%
# Every C++ declaration is a prototype.
pmd_cxx_refused += -Wstrict-prototypes -Werror=strict-prototypes
# C's form of -Wmissing-declarations, which g++ takes and keeps.
pmd_cxx_refused += -Wmissing-prototypes -Werror=missing-prototypes
# C++ has neither implicit declarations nor implicit int.
pmd_cxx_refused += -Werror=implicit-function-declaration -Werror=implicit-int
# C++ refuses those pointer conversions outright.
pmd_cxx_refused += -Wno-pointer-sign -Werror=incompatible-pointer-types
# The designated_init attribute is C's.
pmd_cxx_refused += -Wdesignated-init -Werror=designated-init
# C++ refuses an initializer given twice.
pmd_cxx_refused += -Wno-override-init -Woverride-init
# A C90 rule.
pmd_cxx_refused += -Wdeclaration-after-statement -Werror=declaration-after-statement
# C's old function syntax.
pmd_cxx_refused += -Wold-style-definition -Wold-style-declaration -Wnested-externs -Wmissing-parameter-type

# The flags of the C object this one stands beside: Kbuild's _c_flags (the kernel's
# KBUILD_CPPFLAGS and KBUILD_CFLAGS, the sanitizers' for this object, ccflags-y) and those of a
# module. Kbuild sets both up after reading this file: they are taken when the object builds.
pmd_kernel_cflags = $(filter-out $(pmd_cxx_refused),$(_c_flags) $(modkern_cflags))
# No debug information: the module's BTF is made from it (pahole, on kernels with BTF for
# modules), and pahole stops at C++'s reference and template types.
# The kernel's C has the kernel's headers; a C++ object has only the compiler's freestanding ones,
# which the headers the two share pick where __KERNEL__ is not defined.
PMD_CXXFLAGS = $(pmd_kernel_cflags) -g0 -U__KERNEL__ -std=c++20 -ffreestanding -nostdinc++ -fno-exceptions -fno-rtti \
	-fno-threadsafe-statics -fno-use-cxa-atexit \
	-Wall -Wextra -Werror=return-type -Wconversion -Wno-sign-conversion -Wno-missing-field-initializers \
	-I$(pmd_root)

# pmd_cxx_then: a step a Kbuild file runs on the object between the compile and objtool. The
# compile writes the headers it read to the depfile, and fixdep turns them into the object's
# dependencies, as for the kernel's C: an object whose header changed is built again, where
# otherwise a record whose layout changed would be read at its old offsets.
quiet_cmd_pmd_cxx = CXX [M]  $@
      cmd_pmd_cxx = $(PMD_CXX) -Wp,-MMD,$(depfile) $(PMD_CXXFLAGS) -c -o $@ $< $(pmd_cxx_then) $(cmd_objtool)

define rule_pmd_cxx
	$(call cmd_and_fixdep,pmd_cxx)
	$(call cmd,gen_objtooldep)
	$(call cmd,record_mcount)
endef
