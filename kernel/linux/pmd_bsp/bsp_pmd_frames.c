// SPDX-License-Identifier: GPL-2.0-only
// The board support's frames (kernel/linux/bsp_common/), compiled into this module.
#include "kernel/linux/bsp_common/pmd_frames.c"
