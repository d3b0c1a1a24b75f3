# C++ in a kernel module, for the Kbuild files here: the kernel's code model (no red zone, no
# SSE or x87, kernel addresses, retpolines and return thunks as this kernel has them), no
# exceptions, RTTI, thread-safe statics or a stack protector of its own, and the project's
# warnings. Each Kbuild includes this from the top of its build tree.
PMD_CXX ?= $(CROSS_COMPILE)g++
PMD_CXXFLAGS := -std=c++20 -O2 -ffreestanding -nostdinc++ -fno-exceptions -fno-rtti \
	-fno-threadsafe-statics -fno-use-cxa-atexit -fno-asynchronous-unwind-tables -fno-common \
	-fno-strict-aliasing -fno-delete-null-pointer-checks -fno-stack-protector -fno-pic -fno-pie \
	-Wall -Wextra -Werror=return-type -Wconversion -Wno-sign-conversion -Wno-missing-field-initializers \
	-I$(src)
ifeq ($(SRCARCH),mips)
# The kernel's MIPS ABI for a module: its byte order, ABI and ISA, no PIC calls, no small-data
# section, no FPU, and calls that reach the kernel from module space.
PMD_CXXFLAGS += $(filter -EB -EL -mabi=% -march=% -mno-abicalls -msoft-float -mlong-calls,$(KBUILD_CFLAGS) $(KBUILD_CFLAGS_MODULE)) -G 0
else
PMD_CXXFLAGS += -mcmodel=kernel -mno-red-zone -mno-sse -mno-mmx -mno-sse2 -mno-3dnow -mno-avx -mno-80387 \
	-mno-fp-ret-in-387 -mskip-rax-setup -mindirect-branch=thunk-extern -mindirect-branch-register \
	-mfunction-return=thunk-extern -fno-jump-tables -mharden-sls=all
endif

quiet_cmd_pmd_cxx = CXX [M]  $@
      cmd_pmd_cxx = $(PMD_CXX) $(PMD_CXXFLAGS) -c -o $@ $<
