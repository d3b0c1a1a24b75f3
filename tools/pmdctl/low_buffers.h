// The buffers pmdctl hands to laser_dev. The request record's buf is a 32-bit user address, as on
// the target, so on a build with wider pointers every buffer the driver is given must lie below
// 4 GiB: one mapping placed there (on x86-64 with MAP_32BIT, elsewhere at a low hint, checked)
// holds the record and the data. Where pointers are 32 bits any address will do and nothing
// changes but that the bytes are copied through the same mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/control/pmd_ioctl.h"

namespace pmdctl {

class low_buffers {
public:
    // The most data bytes one request can carry: a record's len is 16 bits.
    static constexpr size_t data_max = 0x10000;

    low_buffers() = default;
    ~low_buffers();
    low_buffers(const low_buffers &) = delete;
    low_buffers &operator=(const low_buffers &) = delete;

    // Maps the buffers; empty, or why they cannot be placed.
    std::string map();

    pmd_ioctl_rec *record() const { return record_; }
    uint8_t *data() const { return data_; }
    // A buffer's address as the record's buf carries it.
    static pmd_ioctl_uaddr user_address(const void *p);

private:
    void *base_ = nullptr;
    size_t size_ = 0;
    pmd_ioctl_rec *record_ = nullptr;
    uint8_t *data_ = nullptr;
};

} // namespace pmdctl
