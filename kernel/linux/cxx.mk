# C++ in a kernel module, for the Kbuild files here: the kernel's code model (no red zone, no
# SSE or x87, kernel addresses, retpolines and return thunks as this kernel has them), no
# exceptions, RTTI, thread-safe statics or a stack protector of its own, and the project's
# warnings. Each Kbuild includes this from the top of its build tree.
PMD_CXX ?= g++
PMD_CXXFLAGS := -std=c++20 -O2 -ffreestanding -nostdinc++ -fno-exceptions -fno-rtti \
	-fno-threadsafe-statics -fno-use-cxa-atexit -fno-asynchronous-unwind-tables -fno-common \
	-fno-strict-aliasing -fno-delete-null-pointer-checks -fno-stack-protector -fno-pic -fno-pie \
	-mcmodel=kernel -mno-red-zone -mno-sse -mno-mmx -mno-sse2 -mno-3dnow -mno-avx -mno-80387 \
	-mno-fp-ret-in-387 -mskip-rax-setup -mindirect-branch=thunk-extern -mindirect-branch-register \
	-mfunction-return=thunk-extern -fno-jump-tables -mharden-sls=all \
	-Wall -Wextra -Werror=return-type -Wconversion -Wno-sign-conversion -Wno-missing-field-initializers \
	-I$(src)

quiet_cmd_pmd_cxx = CXX [M]  $@
      cmd_pmd_cxx = $(PMD_CXX) $(PMD_CXXFLAGS) -c -o $@ $<
