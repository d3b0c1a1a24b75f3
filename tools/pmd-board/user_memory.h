// The board's own user memory: what a program testing laser_dev's ABI maps at addresses it knows,
// so that `ioctl NUMBER ADDRESS` can hand the driver a record or a word inside a mapping, across
// its end or just past it. Two regions, mapped from the boot to the end of the run, so that what
// one command puts there (mem write, mem rec) is there for the next; each is followed by
// unmapped memory up to the end of the page after its last byte (its guard page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/control/pmd_ioctl.h"

namespace pmd_board {

struct user_region {
    const char *name;
    uint32_t address;
    uint32_t size;
};

// The data buffer, as large as one request moves, and a record's room on a page of its own.
constexpr user_region user_buffer{"buffer", 0x10000000u, PMD_IOCTL_DATA_MAX};
constexpr user_region user_record{"record", 0x10002000u, sizeof(pmd_ioctl_rec)};
constexpr user_region user_regions[] = {user_buffer, user_record};

// Maps both regions, zeroed, into the simulated user space (after the board has started, which
// empties it): empty, or why they cannot be placed.
std::string user_memory_map();

// The region that holds all of [address, address + size), or null; size 0 is never held.
const user_region *user_memory_holding(uint64_t address, uint64_t size);
// The bytes of a range that one region holds (user_memory_holding).
std::vector<uint8_t> user_memory_read(uint32_t address, size_t size);
void user_memory_write(uint32_t address, const std::vector<uint8_t> &bytes);

// "the buffer at 0x10000000 (300 bytes) and the record at 0x10002000 (12 bytes)", with "and" or
// another conjunction, for an error about a range outside them.
std::string user_memory_text(const char *conjunction);

} // namespace pmd_board
