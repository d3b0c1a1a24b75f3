// kzalloc and kfree. Each block carries its size in a header so that the outstanding count
// stays exact; sanitizers still see the block's own end.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "driver/platform/kernel_alloc.h"
#include "host/alloc.h"
#include "host/context.h"

namespace host {
namespace {

constexpr gfp_t gfp_wait = 0x10u;
constexpr size_t header = 16;

std::atomic<uint64_t> calls{0};
std::atomic<uint64_t> outstanding{0};
std::atomic<uint64_t> fail_at{0};
std::atomic<bool> fail_onward{false};

} // namespace

alloc_stats alloc_get_stats()
{
    return {calls.load(), outstanding.load()};
}

void alloc_fail_nth(uint64_t n)
{
    fail_onward = false;
    fail_at = n == 0 ? 0 : calls.load() + n;
}

void alloc_fail_from(uint64_t n)
{
    fail_onward = true;
    fail_at = n == 0 ? 0 : calls.load() + n;
}

// The count of blocks still allocated stays: they are real, and a module still loaded may free
// them later.
void alloc_reset()
{
    calls = 0;
    fail_at = 0;
    fail_onward = false;
}

} // namespace host

extern "C" void *kzalloc(size_t size, gfp_t flags)
{
    if (flags & host::gfp_wait)
        host::might_sleep("kzalloc(GFP_KERNEL)");
    const uint64_t n = ++host::calls;
    const uint64_t fail_at = host::fail_at.load();
    if (fail_at != 0 && (n == fail_at || (n > fail_at && host::fail_onward.load())))
        return nullptr;
    // malloc and a clear rather than calloc: glibc's calloc skips the per-thread cache, and a
    // transfer's frame is small and freed at once, which is what that cache is for.
    auto *block = static_cast<unsigned char *>(std::malloc(size + host::header));
    if (block == nullptr)
        return nullptr;
    std::memset(block + host::header, 0, size);
    std::memcpy(block, &size, sizeof size);
    ++host::outstanding;
    return block + host::header;
}

extern "C" void kfree(const void *ptr)
{
    if (ptr == nullptr)
        return;
    --host::outstanding;
    std::free(const_cast<unsigned char *>(static_cast<const unsigned char *>(ptr)) - host::header);
}
