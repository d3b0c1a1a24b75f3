// Watches the bus for the transfers of two ioctls interleaving: from the moment a transfer of
// another ioctl, or one made outside any ioctl, has come after a transfer of an ioctl, that ioctl
// makes no further transfer. Only the alarm acknowledge, which its callback writes outside any
// ioctl and without the driver's request lock, may fall between the transfers of one ioctl.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/transport.h"

namespace host {

class ioctl_bus_check {
public:
    // Watches from now until the object goes (or the transport is reset).
    ioctl_bus_check();
    ~ioctl_bus_check();
    ioctl_bus_check(const ioctl_bus_check &) = delete;
    ioctl_bus_check &operator=(const ioctl_bus_check &) = delete;

    struct counts {
        uint64_t ioctl_transfers;
        uint64_t alarm_acks;      // outside any ioctl
        uint64_t other_transfers; // outside any ioctl, e.g. a load's bring-up
        uint64_t interleavings;
    };
    counts get_counts() const;
    // The first interleavings seen, e.g. "call 1207: ioctl 88 again, after call 1206 of ioctl 91"
    // or "call 530: ioctl 12 again, after call 529 outside any ioctl".
    std::vector<std::string> interleavings() const;

private:
    void see(const i2c_transfer &t);

    mutable std::mutex mutex_;
    int hook_ = 0;
    counts counts_{};
    std::vector<std::string> first_;
    uint64_t owner_ = 0;      // the ioctl of the latest ioctl transfer
    uint64_t owner_call_ = 0; // that transfer's call
    uint64_t since_call_ = 0; // the first call outside any ioctl since then, but for alarm acknowledges
    // Ioctls that another transfer has followed, the latest ones: at most a few are under way at
    // once, so a long session need not keep every one it saw.
    std::unordered_set<uint64_t> overtaken_;
    std::deque<uint64_t> overtaken_order_;
};

} // namespace host
