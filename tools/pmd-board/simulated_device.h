// laser_dev on the virtual board: a descriptor of the host's character-device table, each
// request made as a user program makes it, with the record and its buffer mapped into the
// simulated 32-bit user space (host/user_request.h).
#pragma once

#include <cstdint>
#include <string>

#include "device.h"

namespace board {

class simulated_device final : public device {
public:
    int fd = -1; // the descriptor the commands use; -1 while none is open

    long ioctl(unsigned int cmd, unsigned long arg) override;
    long ioctl_buffer(unsigned int cmd, void *data, size_t size) override;
    long ioctl_record(unsigned int cmd, uint8_t client, uint16_t offset, uint16_t len, void *data,
                      size_t size) override;
    // With a progress line on a terminal while it runs; tells the download's bus cost.
    long download(std::string *told) override;
    // Why no descriptor is open: no driver loaded, or every descriptor closed.
    std::string unavailable(const std::string &verb) const override;
    uint64_t log_mark() override;
    std::string driver_errors_since(uint64_t mark) override;
};

// The driver's error lines written to the kernel log since host::printk_call_count() gave
// `mark`, as "function: message; function: message".
std::string driver_errors_since(uint64_t mark);

} // namespace board
