/* Linked into the driver module of the fuzz build only. The module's coverage counters are
 * announced to this file instead of to libFuzzer: the module is unloaded at the end of every
 * input and mapped anew, maybe elsewhere, at the next, where libFuzzer would go on reading the
 * counters of the first mapping. The fuzz targets read them here before each unload and hand
 * them to libFuzzer in counters of their own (fuzz_board.cpp). */
#include <stddef.h>
#include <stdint.h>

uint8_t *pmd_fuzz_counters_start;
uint8_t *pmd_fuzz_counters_stop;

__attribute__((visibility("hidden"))) void __sanitizer_cov_8bit_counters_init(uint8_t *start, uint8_t *stop)
{
    pmd_fuzz_counters_start = start;
    pmd_fuzz_counters_stop = stop;
}

__attribute__((visibility("hidden"))) void __sanitizer_cov_pcs_init(const uintptr_t *begin, const uintptr_t *end)
{
    (void)begin;
    (void)end;
}
