// Cost of the register layer on the host: resolving addresses to records, and appending to the
// register access log with the register's rule off and on, beside a 16-byte store into a ring
// of the log's size, the least an append that keeps its entry can cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_board.h"
#include "driver/pmd_access/ru_access.h"
#include "driver/pmd_access/ru_log.h"

namespace {

using pmd_bench::booted_board;
using pmd_bench::meter;

template <typename T>
T *module_symbol(const char *name)
{
    return reinterpret_cast<T *>(host::module_symbol(name));
}

// Every address from below the CRT block to past the LD_LIA block, hits and misses alike.
void BM_ru_reg_addr_find(benchmark::State &state)
{
    booted_board board;
    if (!board.ok(state))
        return;
    auto *find = module_symbol<decltype(ru_reg_addr_find)>("ru_reg_addr_find");
    constexpr uint32_t first = 0x270;
    constexpr uint32_t end = 0x700;
    const meter m;
    for (auto _ : state) {
        for (uint32_t addr = first; addr < end; addr++) {
            const ru_block_rec *block = nullptr;
            const ru_reg_rec *reg = nullptr;
            benchmark::DoNotOptimize(find(addr, &block, &reg));
            benchmark::DoNotOptimize(reg);
        }
    }
    m.finish(state);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (end - first));
}
BENCHMARK(BM_ru_reg_addr_find);

// rule 0: the register's rule is off, the access costs a look at it. rule 1: a rule that keeps
// every access, so each append fills a slot and, once the ring is full, drops the oldest.
void BM_ru_log_register(benchmark::State &state)
{
    booted_board board;
    if (!board.ok(state))
        return;
    auto *log_register = module_symbol<decltype(ru_log_register)>("ru_log_register");
    auto *rule_set = module_symbol<decltype(ru_reg_rule_set)>("ru_reg_rule_set");
    const auto *block = module_symbol<const ru_block_rec>("CRT_BLOCK");
    const auto *reg = module_symbol<const ru_reg_rec>("CRT_CRT_PARAM_REG");
    rule_set(block, reg, state.range(0) != 0 ? RU_RULE_FLAG_LOG : 0, RU_RULE_OP_EQ, 0, 0);
    uint32_t value = 0;
    const meter m;
    for (auto _ : state)
        log_register(RU_LOG_WRITE, block, reg, value++);
    m.finish(state);
}
BENCHMARK(BM_ru_log_register)->Arg(0)->Arg(1)->ArgName("rule");

struct store_ring {
    struct slot {
        uint32_t words[4];
    };
    std::vector<slot> slots = std::vector<slot>(RU_LOG_SIZE);
    uint32_t index = 0;
};

// Four words into the next slot of a ring of the log's size, the index wrapping as the log's.
__attribute__((noinline)) void store_16_bytes(store_ring &ring, uint32_t value)
{
    ring.slots[ring.index] = {{RU_LOG_WRITE, value, value, value}};
    ring.index = (ring.index + 1) & (RU_LOG_SIZE - 1);
}

// call 0: the store inlined in the loop; call 1: the same store as a function reached through a
// pointer, as an append is reached in the module.
void BM_store_16_bytes(benchmark::State &state)
{
    store_ring ring;
    void (*volatile store)(store_ring &, uint32_t) = store_16_bytes;
    uint32_t value = 0;
    if (state.range(0) == 0) {
        for (auto _ : state) {
            ring.slots[ring.index] = {{RU_LOG_WRITE, value, value, value}};
            ring.index = (ring.index + 1) & (RU_LOG_SIZE - 1);
            value++;
            benchmark::ClobberMemory();
        }
    } else {
        for (auto _ : state)
            store(ring, value++);
    }
    benchmark::DoNotOptimize(ring.slots.data());
}
BENCHMARK(BM_store_16_bytes)->Arg(0)->Arg(1)->ArgName("call");

} // namespace
