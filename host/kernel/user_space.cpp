// The simulated 32-bit user address space and the user-copy routines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "driver/platform/kernel_uaccess.h"
#include "host/context.h"
#include "host/user_space.h"
#include "spin_lock.h"

namespace host {
namespace {

constexpr bool wide_pointers = sizeof(void *) > 4;
// Where a wider host lays its mappings, each followed by a guard page so no two are contiguous.
constexpr uint32_t first_address = 0x10000000u;
constexpr uint64_t page = 0x1000u;

struct mapping {
    uint32_t address;
    uint32_t size;
    unsigned char *memory;
    bool placed; // at an address its user chose (user_map_at)
};

struct address_space {
    spin_lock mutex;
    std::vector<mapping> mappings;
    // Where a wider host looks for room first: just past the latest mapping, so an address just
    // unmapped is handed out again only once the search has come round the whole space.
    uint64_t next = first_address;
    uint64_t copies = 0;
    uint64_t fail_at = 0;      // the copy that stops short, 0 for none
    size_t fail_copied = 0;    // and how far it gets
};

// Constant-initialised, so a copy reaches it with no guard to test.
constinit address_space the_space;

address_space &the_address_space()
{
    return the_space;
}

[[noreturn]] void fail(const char *why)
{
    std::fprintf(stderr, "user space: %s\n", why);
    std::abort();
}

// Longest run of user bytes from address that lies in one mapping; 0 when address is unmapped.
size_t mapped_run(address_space &s, uint32_t address, unsigned char **memory)
{
    for (auto &m : s.mappings) {
        if (address >= m.address && address - m.address < m.size) {
            *memory = m.memory + (address - m.address);
            return m.size - (address - m.address);
        }
    }
    return 0;
}

// As access_ok: the whole range must lie below the end of user space.
bool range_ok(uintptr_t address, unsigned long n)
{
    return address < task_size && n <= task_size - address;
}

enum class direction { from_user, to_user };

// Most copies are a record or a word: up to 16 bytes move as two overlapping loads and stores
// of a fixed size, with no call.
[[gnu::always_inline]] inline void move_bytes(unsigned char *to, const unsigned char *from, size_t n)
{
    if (n > 16 || n < 4) {
        std::memcpy(to, from, n);
        return;
    }
    uint64_t head;
    uint64_t tail;
    if (n >= 8) {
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
        return;
    }
    uint32_t head4;
    uint32_t tail4;
    std::memcpy(&head4, from, 4);
    std::memcpy(&tail4, from + n - 4, 4);
    std::memcpy(to, &head4, 4);
    std::memcpy(to + n - 4, &tail4, 4);
}

// The slow path: a range that crosses mappings or runs into a hole, or the copy the fault hook
// stops short. Called under the space's lock.
[[gnu::noinline]] unsigned long copy_in_runs(address_space &s, unsigned char *k, uintptr_t user, unsigned long n, direction d,
                           bool stops_short)
{
    const unsigned long reach = stops_short ? std::min<unsigned long>(n, s.fail_copied) : n;
    unsigned long done = 0;
    while (done < reach) {
        unsigned char *memory = nullptr;
        const size_t run = mapped_run(s, static_cast<uint32_t>(user + done), &memory);
        if (run == 0)
            break;
        const unsigned long chunk = std::min<unsigned long>(run, reach - done);
        if (d == direction::from_user)
            std::memcpy(k + done, memory, chunk);
        else
            std::memcpy(memory, k + done, chunk);
        done += chunk;
    }
    if (d == direction::from_user && done < n)
        std::memset(k + done, 0, n - done);
    return n - done;
}

unsigned long copy(void *kernel, uintptr_t user, unsigned long n, direction d)
{
    might_sleep(d == direction::from_user ? "copy_from_user" : "copy_to_user");
    auto *k = static_cast<unsigned char *>(kernel);
    auto &s = the_address_space();
    std::lock_guard lock(s.mutex);
    const bool stops_short = ++s.copies == s.fail_at;
    if (!range_ok(user, n)) {
        if (d == direction::from_user)
            std::memset(k, 0, n);
        return n;
    }
    if (n == 0)
        return 0;
    // The usual copy: the whole range inside one mapping.
    unsigned char *memory = nullptr;
    if (!stops_short && mapped_run(s, static_cast<uint32_t>(user), &memory) >= n) {
        if (d == direction::from_user)
            move_bytes(k, memory, n);
        else
            move_bytes(memory, k, n);
        return 0;
    }
    return copy_in_runs(s, k, user, n, d, stops_short);
}

// The user range a wider host keeps for a mapping: its pages and the guard page after them.
uint64_t reserved_end(uint64_t address, uint64_t size)
{
    return address + (size + page - 1) / page * page + page;
}

// True when [address, address + size) or the guard page after it meets a mapping's pages or
// guard page; placed_only looks at the mappings placed at a chosen address alone.
bool meets_mapping(const address_space &s, uint64_t address, uint64_t size, bool placed_only)
{
    for (const auto &m : s.mappings) {
        if ((m.placed || !placed_only) && address < reserved_end(m.address, m.size) &&
            m.address < reserved_end(address, size))
            return true;
    }
    return false;
}

// The lowest address from `from` on where size bytes fit below the end of user space without
// meeting another mapping's pages or guard page; 0 when there is none.
uint64_t find_room(const address_space &s, uint64_t from, uint64_t size)
{
    uint64_t address = from;
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto &m : s.mappings) {
            const uint64_t end = reserved_end(m.address, m.size);
            if (address < end && m.address < reserved_end(address, size)) {
                address = end;
                moved = true;
            }
        }
    }
    // The guard page may lie past the end; the mapping itself may not.
    return reserved_end(address, size) - page <= task_size ? address : 0;
}

} // namespace

uint32_t user_map(void *buffer, size_t size)
{
    auto &s = the_address_space();
    std::lock_guard lock(s.mutex);
    uint32_t address;
    if (wide_pointers) {
        uint64_t room = size < task_size ? find_room(s, s.next, size) : 0;
        if (room == 0 && size < task_size)
            room = find_room(s, first_address, size);
        if (room == 0)
            fail("out of user addresses");
        address = static_cast<uint32_t>(room);
        s.next = reserved_end(room, size);
    } else {
        const auto p = reinterpret_cast<uintptr_t>(buffer);
        if (!range_ok(p, size))
            fail("buffer lies outside the user range");
        // Where the buffer is its own user address it may fall where a program placed memory of
        // its own; the copies would then find the two mixed.
        if (meets_mapping(s, p, size, true))
            fail("buffer lies where memory is placed at a chosen user address");
        address = static_cast<uint32_t>(p);
    }
    s.mappings.push_back({address, static_cast<uint32_t>(size), static_cast<unsigned char *>(buffer), false});
    return address;
}

bool user_map_at(uint32_t address, void *buffer, size_t size)
{
    auto &s = the_address_space();
    std::lock_guard lock(s.mutex);
    if (size == 0 || !range_ok(address, size) || meets_mapping(s, address, size, false))
        return false;
    s.mappings.push_back({address, static_cast<uint32_t>(size), static_cast<unsigned char *>(buffer), true});
    return true;
}

void user_unmap(uint32_t address)
{
    auto &s = the_address_space();
    std::lock_guard lock(s.mutex);
    for (auto it = s.mappings.begin(); it != s.mappings.end(); ++it) {
        if (it->address == address) {
            s.mappings.erase(it);
            return;
        }
    }
}

size_t user_mappings()
{
    auto &s = the_address_space();
    std::lock_guard lock(s.mutex);
    return s.mappings.size();
}

void user_space_reset()
{
    auto &s = the_address_space();
    std::lock_guard lock(s.mutex);
    s.mappings.clear();
    s.next = first_address;
    s.copies = 0;
    s.fail_at = 0;
}

uint64_t user_copy_calls()
{
    auto &s = the_address_space();
    std::lock_guard lock(s.mutex);
    return s.copies;
}

void user_copy_fail_nth(uint64_t n, size_t copied)
{
    auto &s = the_address_space();
    std::lock_guard lock(s.mutex);
    s.fail_at = n == 0 ? 0 : s.copies + n;
    s.fail_copied = copied;
}

} // namespace host

extern "C" unsigned long copy_from_user(void *to, const void __user *from, unsigned long n)
{
    return host::copy(to, reinterpret_cast<uintptr_t>(from), n, host::direction::from_user);
}

extern "C" unsigned long copy_to_user(void __user *to, const void *from, unsigned long n)
{
    return host::copy(const_cast<void *>(from), reinterpret_cast<uintptr_t>(to), n, host::direction::to_user);
}
