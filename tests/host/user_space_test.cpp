// The user-copy routines over the simulated user address space: what they copy and the count of
// bytes not copied that they report, for ranges inside, across and outside the mappings.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/platform/kernel_uaccess.h"
#include "host/context.h"
#include "host/user_space.h"

namespace {

constexpr bool wide_pointers = sizeof(void *) > 4;

void __user *user_pointer(uint32_t address)
{
    return reinterpret_cast<void __user *>(static_cast<uintptr_t>(address));
}

class UserSpace : public ::testing::Test {
protected:
    UserSpace() { host::user_space_reset(); }
    ~UserSpace() override { host::user_space_reset(); }
};

// Every case runs against one mapping: the first 16 bytes of a 32-byte user buffer, so that the
// bytes just past the mapping are real memory a sloppy copy would reach.
constexpr size_t user_size = 32;
constexpr size_t mapped_size = 16;
constexpr size_t kernel_size = 32;

enum class where {
    in_mapping, // start is an offset from the mapping's address
    absolute,   // start is a user address
    host_buffer // the address of an unmapped host buffer, as if a kernel pointer were passed
};

struct copy_case {
    const char *name;
    where base;
    uint32_t start;
    unsigned long n;
    unsigned long not_copied;
};

const copy_case copy_cases[] = {
    {"whole mapping", where::in_mapping, 0, 16, 0},
    {"inside the mapping", where::in_mapping, 4, 8, 0},
    {"last byte", where::in_mapping, 15, 1, 0},
    {"three bytes", where::in_mapping, 13, 3, 0},
    {"a word", where::in_mapping, 4, 4, 0},
    {"seven bytes off a word", where::in_mapping, 1, 7, 0},
    {"a record's twelve bytes", where::in_mapping, 2, 12, 0},
    {"nothing asked", where::in_mapping, 0, 0, 0},
    {"runs off the end", where::in_mapping, 10, 14, 8},
    {"last byte and one more", where::in_mapping, 15, 2, 1},
    {"starts just past the end", where::in_mapping, 16, 4, 4},
    {"address zero", where::absolute, 0, 4, 4},
    {"end of user space", where::absolute, 0x80000000u, 4, 4},
    {"kernel address", where::absolute, 0x90000000u, 12, 12},
    {"top of the address space", where::absolute, 0xFFFFFFFCu, 4, 4},
    {"reaches past the end of user space", where::absolute, 0x7FFFFFFCu, 8, 8},
    {"host pointer", where::host_buffer, 0, 8, 8},
};

std::vector<uint8_t> pattern(size_t n, uint8_t first)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; i++)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

TEST_F(UserSpace, CopiesReportTheBytesNotCopiedAsTheKernelDoes)
{
    for (const auto &c : copy_cases) {
        SCOPED_TRACE(c.name);
        const unsigned long copied = c.n - c.not_copied;

        std::vector<uint8_t> user = pattern(user_size, 0x01);
        std::vector<uint8_t> unmapped(16, 0x77);
        host::user_mapping mapping(user.data(), mapped_size);
        uintptr_t address = c.start;
        if (c.base == where::in_mapping)
            address = mapping.address() + c.start;
        else if (c.base == where::host_buffer)
            address = reinterpret_cast<uintptr_t>(unmapped.data());
        auto *from = reinterpret_cast<const void __user *>(address);
        auto *to = reinterpret_cast<void __user *>(address);

        // From user: what was copied, then zeros up to n, and nothing touched beyond n.
        std::vector<uint8_t> kernel(kernel_size, 0xAA);
        EXPECT_EQ(copy_from_user(kernel.data(), from, c.n), c.not_copied);
        std::vector<uint8_t> expected(kernel_size, 0xAA);
        for (unsigned long i = 0; i < c.n; i++)
            expected[i] = i < copied ? user[c.start + i] : 0;
        EXPECT_EQ(kernel, expected);

        // To user: the copied bytes land in the mapping; nothing else changes, neither the
        // unmapped rest of the user buffer nor the kernel's source.
        const std::vector<uint8_t> source = pattern(kernel_size, 0xC0);
        std::vector<uint8_t> expected_user = user;
        for (unsigned long i = 0; i < copied; i++)
            expected_user[c.start + i] = source[i];
        EXPECT_EQ(copy_to_user(to, source.data(), c.n), c.not_copied);
        EXPECT_EQ(user, expected_user);
        EXPECT_EQ(unmapped, std::vector<uint8_t>(16, 0x77));
        EXPECT_EQ(source, pattern(kernel_size, 0xC0));
    }
}

// A mapping that ends 16 bytes short of the end of user space, at 0x7FFFFFF0, whose last 16
// bytes are tail. On a 32-bit host the user address is the buffer's own, so it takes the page
// below 0x80000000 if that is free. A wide host hands its user addresses out: after a reset the
// first mapping always gets the same address, so the test learns it and maps a region from
// there whose memory is real only for its last 16 bytes, the only ones ever reached.
class near_end_mapping {
public:
    near_end_mapping()
    {
        constexpr uintptr_t last_page = host::task_size - 0x1000;
        if constexpr (wide_pointers) {
            static uint8_t backing[16];
            uint8_t probe = 0;
            const uint32_t first = host::user_map(&probe, 1);
            host::user_space_reset();
            const uint32_t size = host::task_size - 16 - first;
            tail = backing;
            const uintptr_t base = reinterpret_cast<uintptr_t>(tail) - (size - 16);
            mapped = host::user_map(reinterpret_cast<void *>(base), size) == first;
        } else {
            void *p = mmap(reinterpret_cast<void *>(last_page), 0x1000, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (p == MAP_FAILED)
                return;
            page = p;
            if (reinterpret_cast<uintptr_t>(p) != last_page)
                return;
            tail = static_cast<uint8_t *>(p) + 0x1000 - 32;
            mapped = host::user_map(p, 0x1000 - 16) == last_page;
        }
    }
    ~near_end_mapping()
    {
        if (page != nullptr)
            munmap(page, 0x1000);
    }
    near_end_mapping(const near_end_mapping &) = delete;
    near_end_mapping &operator=(const near_end_mapping &) = delete;

    bool mapped = false;
    uint8_t *tail = nullptr; // user addresses 0x7FFFFFE0 to 0x7FFFFFEF
    void *page = nullptr;
};

// A range whose start is mapped but which reaches past 0x80000000 is refused whole, not copied
// up to the end of user space; one that ends at 0x80000000 copies what is mapped.
TEST_F(UserSpace, RangeReachingPastEndOfUserSpaceIsRefusedWhole)
{
    near_end_mapping near_end;
    if (!near_end.mapped)
        GTEST_SKIP() << "the page below the end of user space is taken on this host";
    uint8_t *tail = near_end.tail;
    std::memcpy(tail, pattern(16, 0x31).data(), 16);
    auto tail_bytes = [&] { return std::vector<uint8_t>(tail, tail + 16); };
    void __user *last16 = user_pointer(host::task_size - 32);

    std::vector<uint8_t> kernel(48, 0xAA);
    EXPECT_EQ(copy_from_user(kernel.data(), last16, 16), 0u);
    std::vector<uint8_t> expected = pattern(16, 0x31);
    expected.resize(48, 0xAA);
    EXPECT_EQ(kernel, expected);

    // Mapped up to 0x7FFFFFF0, then unmapped up to the end of user space.
    std::fill(kernel.begin(), kernel.end(), 0xAA);
    EXPECT_EQ(copy_from_user(kernel.data(), last16, 32), 16u);
    std::fill(expected.begin() + 16, expected.begin() + 32, 0);
    EXPECT_EQ(kernel, expected);

    std::fill(kernel.begin(), kernel.end(), 0xAA);
    EXPECT_EQ(copy_from_user(kernel.data(), last16, 33), 33u);
    expected.assign(48, 0xAA);
    std::fill(expected.begin(), expected.begin() + 33, 0);
    EXPECT_EQ(kernel, expected);

    const std::vector<uint8_t> source = pattern(33, 0xC0);
    EXPECT_EQ(copy_to_user(last16, source.data(), 33), 33u);
    EXPECT_EQ(tail_bytes(), pattern(16, 0x31));
    EXPECT_EQ(copy_to_user(last16, source.data(), 32), 16u);
    EXPECT_EQ(tail_bytes(), pattern(16, 0xC0));
}

// Two buffers that lie side by side in host memory: on a 64-bit host each mapping gets its own
// user addresses with a gap between, so a copy stops at the end of the first; on a 32-bit host
// the user address is the buffer's own and the copy runs on into the second.
TEST_F(UserSpace, AdjacentBuffersAreContiguousOnlyWhereUserAddressesAreTheBuffers)
{
    std::vector<uint8_t> both = pattern(32, 0x01);
    host::user_mapping first(both.data(), 16);
    host::user_mapping second(both.data() + 16, 16);

    std::vector<uint8_t> kernel(32, 0xAA);
    if constexpr (wide_pointers) {
        EXPECT_GE(second.address(), first.address() + 16 + 1);
        EXPECT_EQ(copy_from_user(kernel.data(), user_pointer(first.address()), 32), 16u);
        std::vector<uint8_t> expected = pattern(16, 0x01);
        expected.resize(32, 0);
        EXPECT_EQ(kernel, expected);
        EXPECT_EQ(copy_to_user(user_pointer(first.address()), pattern(32, 0xC0).data(), 32), 16u);
        expected = pattern(16, 0xC0);
        const std::vector<uint8_t> untouched = pattern(16, 0x11);
        expected.insert(expected.end(), untouched.begin(), untouched.end());
        EXPECT_EQ(both, expected);
    } else {
        EXPECT_EQ(first.address(), reinterpret_cast<uintptr_t>(both.data()));
        EXPECT_EQ(second.address(), reinterpret_cast<uintptr_t>(both.data() + 16));
        EXPECT_EQ(copy_from_user(kernel.data(), user_pointer(first.address()), 32), 0u);
        EXPECT_EQ(kernel, pattern(32, 0x01));
        EXPECT_EQ(copy_to_user(user_pointer(first.address()), pattern(32, 0xC0).data(), 32), 0u);
        EXPECT_EQ(both, pattern(32, 0xC0));
    }
}

TEST_F(UserSpace, UnmappedBufferIsNoLongerUserMemory)
{
    std::vector<uint8_t> a = pattern(8, 0x01);
    std::vector<uint8_t> b = pattern(8, 0x41);
    uint32_t gone = 0;
    host::user_mapping kept(b.data(), b.size());
    {
        host::user_mapping dropped(a.data(), a.size());
        gone = dropped.address();
    }
    std::vector<uint8_t> kernel(8, 0xAA);
    EXPECT_EQ(copy_from_user(kernel.data(), user_pointer(gone), 8), 8u);
    EXPECT_EQ(kernel, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(copy_to_user(user_pointer(gone), pattern(8, 0xC0).data(), 8), 8u);
    EXPECT_EQ(a, pattern(8, 0x01));

    // The other mapping is still there; a reset drops it too.
    EXPECT_EQ(copy_from_user(kernel.data(), user_pointer(kept.address()), 8), 0u);
    EXPECT_EQ(kernel, b);
    host::user_space_reset();
    EXPECT_EQ(copy_from_user(kernel.data(), user_pointer(kept.address()), 8), 8u);
}

// A session maps and unmaps many times what the user range holds at once. Freed ranges are
// handed out again, but never one still mapped, nor the one just unmapped.
TEST_F(UserSpace, LongSessionReusesFreedAddresses)
{
    // Under 1800 mappings of 1 MiB fit in the user range a wider host hands out.
    constexpr size_t big_size = size_t{1} << 20;
    constexpr int rounds = 6000;
    std::vector<uint8_t> big(big_size, 0);
    std::vector<uint8_t> kept_bytes = pattern(8, 0x41);
    host::user_mapping kept(kept_bytes.data(), kept_bytes.size());
    uint32_t previous = 0;
    unsigned wraps = 0;
    for (int round = 0; round < rounds; round++) {
        big.front() = static_cast<uint8_t>(round);
        big.back() = static_cast<uint8_t>(round + 1);
        const uint32_t address = host::user_map(big.data(), big.size());
        uint8_t first = 0;
        uint8_t last = 0;
        ASSERT_EQ(copy_from_user(&first, user_pointer(address), 1), 0u) << "round " << round;
        ASSERT_EQ(copy_from_user(&last, user_pointer(address + big_size - 1), 1), 0u) << "round " << round;
        ASSERT_EQ(first, static_cast<uint8_t>(round));
        ASSERT_EQ(last, static_cast<uint8_t>(round + 1));
        if constexpr (wide_pointers) {
            const bool clear_of_kept = address > kept.address() + kept_bytes.size() ||
                                       address + big_size < kept.address();
            ASSERT_TRUE(clear_of_kept) << std::hex << address << " round " << std::dec << round;
            if (round > 0) {
                const bool clear_of_previous = address >= previous + big_size || address + big_size <= previous;
                ASSERT_TRUE(clear_of_previous) << std::hex << address << " after " << previous;
            }
            wraps += round > 0 && address < previous ? 1 : 0;
        }
        host::user_unmap(address);
        ASSERT_EQ(copy_from_user(&first, user_pointer(address), 1), 1u);
        previous = address;
    }
    if constexpr (wide_pointers) {
        EXPECT_GE(wraps, 2u);
    }
    std::vector<uint8_t> kernel(8, 0);
    EXPECT_EQ(copy_from_user(kernel.data(), user_pointer(kept.address()), 8), 0u);
    EXPECT_EQ(kernel, kept_bytes);
}

// Memory placed at a chosen address, as a program that maps with MAP_FIXED_NOREPLACE places it,
// on a 32-bit host as on a wider one: copies reach it there and stop at its end; another
// placement that meets it or its guard page is refused; what is mapped later keeps clear of both.
TEST_F(UserSpace, MemoryPlacedAtAChosenAddressIsReachedThereAndKeptClearOf)
{
    constexpr uint32_t at = 0x10000000u;
    std::vector<uint8_t> placed = pattern(12, 0x01);
    ASSERT_TRUE(host::user_map_at(at, placed.data(), placed.size()));

    std::vector<uint8_t> kernel(12, 0xAA);
    EXPECT_EQ(copy_from_user(kernel.data(), user_pointer(at), 12), 0u);
    EXPECT_EQ(kernel, placed);
    // The last four bytes, then the guard after them.
    EXPECT_EQ(copy_from_user(kernel.data(), user_pointer(at + 8), 12), 8u);
    std::vector<uint8_t> expected = {0x09, 0x0A, 0x0B, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(kernel, expected);
    EXPECT_EQ(copy_to_user(user_pointer(at + 10), pattern(4, 0xC0).data(), 4), 2u);
    expected = pattern(12, 0x01);
    expected[10] = 0xC0;
    expected[11] = 0xC1;
    EXPECT_EQ(placed, expected);
    EXPECT_EQ(copy_from_user(kernel.data(), user_pointer(at + 12), 1), 1u);

    struct refused_case {
        const char *name;
        uint32_t address;
        size_t size;
    };
    const refused_case refused[] = {
        {"on the placed bytes", at + 4, 4},
        {"on the rest of its page", at + 0x800, 4},
        {"on its guard page", at + 0x1000, 4},
        {"with its guard page on the placed page", at - 0x1000, 4},
        {"no bytes", 0x20000000u, 0},
        {"reaching the end of user space", host::task_size - 4, 8},
    };
    uint8_t other[8] = {};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(host::user_map_at(c.address, other, c.size));
    }
    EXPECT_EQ(host::user_mappings(), 1u);

    // Clear of the guard page, it is taken.
    ASSERT_TRUE(host::user_map_at(at + 0x2000, other, sizeof other));
    EXPECT_EQ(host::user_mappings(), 2u);
    if constexpr (wide_pointers) {
        std::vector<uint8_t> later(0x1800, 0);
        const host::user_mapping mapped(later.data(), later.size());
        EXPECT_GE(mapped.address(), at + 0x4000); // past the second placement and its guard page
    }
    host::user_unmap(at);
    EXPECT_EQ(copy_from_user(kernel.data(), user_pointer(at), 1), 1u);
    EXPECT_TRUE(host::user_map_at(at, placed.data(), placed.size()));
}

// The copies may fault pages in and so may sleep: from a context that must not, they stop the
// board as the kernel's might_sleep check would.
TEST_F(UserSpace, CopiesFromAtomicContextAbort)
{
    std::vector<uint8_t> buffer(4, 0);
    host::user_mapping mapping(buffer.data(), buffer.size());
    const uint32_t address = mapping.address();
    EXPECT_DEATH(
        {
            host::atomic_context_scope in_irq(host::context::interrupt);
            copy_to_user(user_pointer(address), buffer.data(), 4);
        },
        "BUG: sleeping function called from invalid context: copy_to_user in interrupt context");
    EXPECT_DEATH(
        {
            host::atomic_context_scope in_timer(host::context::timer);
            copy_from_user(buffer.data(), user_pointer(address), 4);
        },
        "BUG: sleeping function called from invalid context: copy_from_user in timer context");
}

} // namespace
