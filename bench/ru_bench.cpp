// Cost of the register layer on the host: resolving addresses to records, and appending to the
// register access log with the register's rule off and on.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_board.h"
#include "driver/pmd_access/ru_access.h"
#include "driver/pmd_access/ru_log.h"

namespace {

using pmd_bench::add_counters;
using pmd_bench::booted_board;

template <typename T>
T *module_symbol(const char *name)
{
    return reinterpret_cast<T *>(host::module_symbol(name));
}

// Every address from below the CRT block to past the LD_LIA block, hits and misses alike.
void BM_ru_reg_addr_find(benchmark::State &state)
{
    booted_board board;
    auto *find = module_symbol<decltype(ru_reg_addr_find)>("ru_reg_addr_find");
    constexpr uint32_t first = 0x270;
    constexpr uint32_t end = 0x700;
    const auto a0 = host::alloc_get_stats();
    const auto t0 = host::transport_get_stats();
    for (auto _ : state) {
        for (uint32_t addr = first; addr < end; addr++) {
            const ru_block_rec *block = nullptr;
            const ru_reg_rec *reg = nullptr;
            benchmark::DoNotOptimize(find(addr, &block, &reg));
            benchmark::DoNotOptimize(reg);
        }
    }
    add_counters(state, a0, t0);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (end - first));
}
BENCHMARK(BM_ru_reg_addr_find);

// rule 0: the register's rule is off, the access costs a look at it. rule 1: a rule that keeps
// every access, so each append fills a slot and, once the ring is full, drops the oldest.
void BM_ru_log_register(benchmark::State &state)
{
    booted_board board;
    auto *log_register = module_symbol<decltype(ru_log_register)>("ru_log_register");
    auto *rule_set = module_symbol<decltype(ru_reg_rule_set)>("ru_reg_rule_set");
    const auto *block = module_symbol<const ru_block_rec>("CRT_BLOCK");
    const auto *reg = module_symbol<const ru_reg_rec>("CRT_CRT_PARAM_REG");
    rule_set(block, reg, state.range(0) != 0 ? RU_RULE_FLAG_LOG : 0, RU_RULE_OP_EQ, 0, 0);
    uint32_t value = 0;
    const auto a0 = host::alloc_get_stats();
    const auto t0 = host::transport_get_stats();
    for (auto _ : state)
        log_register(RU_LOG_WRITE, block, reg, value++);
    add_counters(state, a0, t0);
}
BENCHMARK(BM_ru_log_register)->Arg(0)->Arg(1)->ArgName("rule");

} // namespace
