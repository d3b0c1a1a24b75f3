#include "low_buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pmdctl {
namespace {

constexpr bool wide_pointers = UINTPTR_MAX > 0xFFFFFFFFu;
// Where a mapping is asked for without MAP_32BIT: low, clear of a static program's own image.
constexpr uintptr_t low_hint = 0x40000000u;

} // namespace

low_buffers::~low_buffers()
{
    if (base_ != nullptr)
        munmap(base_, size_);
}

std::string low_buffers::map()
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_ = (sizeof(pmd_ioctl_rec) + data_max + page - 1) / page * page + page;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
    void *hint = nullptr;
#ifdef MAP_32BIT
    if (wide_pointers)
        flags |= MAP_32BIT;
#else
    if (wide_pointers)
        hint = reinterpret_cast<void *>(low_hint);
#endif
    void *p = mmap(hint, size_, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (p == MAP_FAILED)
        return std::string("cannot map buffers below 4 GiB: ") + std::strerror(errno);
    const uintptr_t end = reinterpret_cast<uintptr_t>(p) + size_;
    if (wide_pointers && end - 1 > 0xFFFFFFFFu) {
        munmap(p, size_);
        return "cannot map buffers below 4 GiB, where the record's 32-bit buf can reach them";
    }
    base_ = p;
    record_ = static_cast<pmd_ioctl_rec *>(p);
    // The data on a page of its own after the record's.
    data_ = static_cast<uint8_t *>(p) + page;
    return {};
}

pmd_ioctl_uaddr low_buffers::user_address(const void *p)
{
#if UINTPTR_MAX == 0xFFFFFFFFu
    return const_cast<void *>(p);
#else
    return static_cast<pmd_ioctl_uaddr>(reinterpret_cast<uintptr_t>(p));
#endif
}

} // namespace pmdctl
