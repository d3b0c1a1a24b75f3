// kzalloc and kfree. Each block carries its size in a header so that the outstanding count
// stays exact.
//
// As the kernel's slab serves small objects from per-CPU lists, a small block freed goes back to
// its thread's list and is handed out again before malloc is asked: a transfer's frame costs a
// pop and a push. Under AddressSanitizer every block goes to malloc instead, at its exact size,
// so that the sanitizer sees each block's own end and each free.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "driver/platform/kernel_alloc.h"
#include "host/alloc.h"
#include "host/context.h"
#include "sanitizers.h"

namespace host {
namespace {

constexpr gfp_t gfp_wait = 0x10u;
constexpr size_t header = 16;

#if defined(HOST_ASAN)
constexpr bool keep_freed = false;
#else
constexpr bool keep_freed = true;
#endif
constexpr size_t small_block = 64; // the room of every block a list keeps, header not counted
constexpr unsigned kept_max = 32;  // blocks a thread's list keeps at most

// Each thread counts its own allocations and frees, so that the counts cost every allocation
// no atomic operation: only its thread writes a tally, and the stats add them all up. A block
// freed by another thread than its own is counted out there; the sum stays exact.
struct tally {
    std::atomic<uint64_t> calls{0};
    std::atomic<int64_t> outstanding{0};
};

struct tallies {
    std::mutex mutex;
    std::vector<const tally *> live;
    uint64_t ended_calls = 0; // of the threads that have ended
    int64_t ended_outstanding = 0;
    uint64_t calls_at_reset = 0;
};

tallies &all_tallies()
{
    static tallies *t = new tallies; // never destroyed: threads may end after the statics
    return *t;
}

// Small blocks freed on this thread, ready to be handed out again. Every block of small_block
// bytes or fewer is allocated with room for small_block, so that any of them serves any such size.
struct freed_blocks {
    unsigned count = 0;
    unsigned char *blocks[kept_max];

    unsigned char *take() { return count != 0 ? blocks[--count] : nullptr; }
    bool keep(unsigned char *block)
    {
        if (count == kept_max)
            return false;
        blocks[count++] = block;
        return true;
    }
    ~freed_blocks()
    {
        while (count != 0)
            std::free(blocks[--count]);
    }
};

struct thread_tally {
    tally mine;
    freed_blocks freed;
    thread_tally()
    {
        std::lock_guard lock(all_tallies().mutex);
        all_tallies().live.push_back(&mine);
    }
    ~thread_tally()
    {
        auto &t = all_tallies();
        std::lock_guard lock(t.mutex);
        t.ended_calls += mine.calls.load(std::memory_order_relaxed);
        t.ended_outstanding += mine.outstanding.load(std::memory_order_relaxed);
        t.live.erase(std::find(t.live.begin(), t.live.end(), &mine));
    }
};

thread_local thread_tally this_thread;
// The same, reached with no test of whether it is made yet: set by the thread's first allocation.
constinit thread_local thread_tally *this_thread_made = nullptr;

thread_tally &here()
{
    thread_tally *t = this_thread_made;
    if (t == nullptr) [[unlikely]]
        t = this_thread_made = &this_thread;
    return *t;
}

// Only this thread writes its tally: a load and a store, no read-modify-write.
template <typename T> void add(std::atomic<T> &counter, T n)
{
    counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// The fault hook counts the allocations from the moment it is set, and only while it is set.
std::atomic<bool> armed{false};
std::atomic<uint64_t> armed_calls{0};
std::atomic<uint64_t> fail_at{0};
std::atomic<bool> fail_onward{false};

void arm(uint64_t n, bool onward)
{
    armed = false;
    fail_onward = onward;
    armed_calls = 0;
    fail_at = n;
    armed = n != 0;
}

// True for the allocation the hook makes fail.
bool hook_fails()
{
    if (!armed.load(std::memory_order_relaxed))
        return false;
    const uint64_t n = ++armed_calls;
    const uint64_t at = fail_at.load();
    return at != 0 && (n == at || (n > at && fail_onward.load()));
}

} // namespace

alloc_stats alloc_get_stats()
{
    auto &t = all_tallies();
    std::lock_guard lock(t.mutex);
    uint64_t calls = t.ended_calls;
    int64_t outstanding = t.ended_outstanding;
    for (const tally *each : t.live) {
        calls += each->calls.load(std::memory_order_relaxed);
        outstanding += each->outstanding.load(std::memory_order_relaxed);
    }
    return {calls - t.calls_at_reset, static_cast<uint64_t>(outstanding)};
}

void alloc_fail_nth(uint64_t n)
{
    arm(n, false);
}

void alloc_fail_from(uint64_t n)
{
    arm(n, true);
}

// The count of blocks still allocated stays: they are real, and a module still loaded may free
// them later.
void alloc_reset()
{
    const uint64_t calls = alloc_get_stats().calls;
    {
        auto &t = all_tallies();
        std::lock_guard lock(t.mutex);
        t.calls_at_reset += calls;
    }
    arm(0, false);
}

} // namespace host

extern "C" void *kzalloc(size_t size, gfp_t flags)
{
    if (flags & host::gfp_wait)
        host::might_sleep("kzalloc(GFP_KERNEL)");
    host::thread_tally &here = host::here();
    host::add<uint64_t>(here.mine.calls, 1);
    if (host::hook_fails())
        return nullptr;
    unsigned char *block;
    if (host::keep_freed && size <= host::small_block) {
        block = here.freed.take();
        if (block == nullptr)
            block = static_cast<unsigned char *>(std::malloc(host::small_block + host::header));
        if (block == nullptr)
            return nullptr;
        // Cleared whole: a clear of a fixed size is a few stores, not a call.
        std::memset(block + host::header, 0, host::small_block);
    } else {
        block = static_cast<unsigned char *>(std::malloc(size + host::header));
        if (block == nullptr)
            return nullptr;
        std::memset(block + host::header, 0, size);
    }
    std::memcpy(block, &size, sizeof size);
    host::add<int64_t>(here.mine.outstanding, 1);
    return block + host::header;
}

extern "C" void kfree(const void *ptr)
{
    if (ptr == nullptr)
        return;
    host::thread_tally &here = host::here();
    host::add<int64_t>(here.mine.outstanding, -1);
    auto *block = const_cast<unsigned char *>(static_cast<const unsigned char *>(ptr)) - host::header;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    if (host::keep_freed && size <= host::small_block && here.freed.keep(block))
        return;
    std::free(block);
}
