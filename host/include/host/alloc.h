// Zero-filled kernel allocation with a fault hook.
#pragma once

#include <cstdint>

namespace host {

struct alloc_stats {
    uint64_t calls;       // allocations asked for, failed ones included
    uint64_t outstanding; // allocated and not yet freed
};

alloc_stats alloc_get_stats();
// The nth allocation from now (1 = the next) returns null; 0 switches the hook off.
void alloc_fail_nth(uint64_t n);
// The nth allocation from now and every one after it return null, as memory that has run out;
// 0 switches the hook off. Either setting replaces the other.
void alloc_fail_from(uint64_t n);
void alloc_reset();

} // namespace host
