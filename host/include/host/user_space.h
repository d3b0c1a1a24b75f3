// The simulated 32-bit user address space. A user program maps its buffers and passes the
// 32-bit user addresses it gets to the driver; the user-copy routines resolve them byte by byte.
// Where pointers are 32 bits wide the user address is the buffer's own address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace host {

// End of user space: a range reaching at or past it is refused whole, as on MIPS32.
constexpr uint32_t task_size = 0x80000000u;

// Where pointers are wider, the next free range from just past the latest mapping, wrapping
// round to the start of the range when the end is reached, with a guard page after each: a
// long session never runs out of addresses, while an address just unmapped stays unmapped
// until the whole range has been gone round.
uint32_t user_map(void *buffer, size_t size);
// Maps the buffer at a user address of the caller's choosing, as mmap with MAP_FIXED_NOREPLACE
// would, on any host: false, and nothing mapped, for no bytes, a range that reaches the end of
// user space, or one whose pages or the guard page after them meet another mapping's. Later
// mappings keep clear of it and its guard page; user_unmap(address) takes it away.
bool user_map_at(uint32_t address, void *buffer, size_t size);
void user_unmap(uint32_t address);
// Mappings in place now.
size_t user_mappings();
void user_space_reset();

// User copies, copy_from_user and copy_to_user counted together, since the last reset.
uint64_t user_copy_calls();
// The nth copy from now (1 = the next) moves only its first `copied` bytes and reports the rest
// as not copied, as when the user's range stops being mapped there; 0 switches it off.
void user_copy_fail_nth(uint64_t n, size_t copied);

// A user address in the form a record field holds it: a pointer where pointers are 32 bits,
// the number itself otherwise.
template <typename T>
T user_address_as(uint32_t address)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(static_cast<uintptr_t>(address));
    else
        return static_cast<T>(address);
}

// A buffer mapped for as long as the object lives.
class user_mapping {
public:
    user_mapping(void *buffer, size_t size) : address_(user_map(buffer, size)) {}
    ~user_mapping() { user_unmap(address_); }
    user_mapping(const user_mapping &) = delete;
    user_mapping &operator=(const user_mapping &) = delete;
    uint32_t address() const { return address_; }

private:
    uint32_t address_;
};

} // namespace host
