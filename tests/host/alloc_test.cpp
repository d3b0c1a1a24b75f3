// kzalloc as the driver sees it: every block zero-filled, however often its memory has served
// before, and the counts the leak check reads exact through the reuse.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/platform/kernel_alloc.h"
#include "host/alloc.h"

namespace {

bool all_zero(const void *block, size_t n)
{
    const auto *bytes = static_cast<const unsigned char *>(block);
    for (size_t i = 0; i < n; i++) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

// Small blocks filled and freed, then asked for again at every size around the ones a
// transfer's frame takes, and a large one beside them.
TEST(Alloc, EveryBlockComesZeroFilledWhateverItsMemoryHeldBefore)
{
    for (size_t size : {size_t{1}, size_t{10}, size_t{40}, size_t{63}, size_t{64}, size_t{65}, size_t{306}}) {
        SCOPED_TRACE(size);
        std::vector<void *> dirty;
        for (int i = 0; i < 40; i++) {
            void *block = kzalloc(size, GFP_KERNEL);
            ASSERT_NE(block, nullptr);
            std::memset(block, 0xFF, size);
            dirty.push_back(block);
        }
        for (void *block : dirty)
            kfree(block);
        for (size_t again : {size_t{1}, size, size_t{64}}) {
            void *block = kzalloc(again, GFP_KERNEL);
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(all_zero(block, again)) << again << " bytes";
            kfree(block);
        }
    }
}

TEST(Alloc, CountsStayExactThroughReuse)
{
    const host::alloc_stats before = host::alloc_get_stats();
    void *a = kzalloc(10, GFP_KERNEL);
    void *b = kzalloc(10, GFP_KERNEL);
    kfree(a);
    void *c = kzalloc(10, GFP_KERNEL);
    EXPECT_EQ(host::alloc_get_stats().outstanding, before.outstanding + 2);
    kfree(b);
    kfree(c);
    const host::alloc_stats after = host::alloc_get_stats();
    EXPECT_EQ(after.calls, before.calls + 3);
    EXPECT_EQ(after.outstanding, before.outstanding);
}

} // namespace
