// laser_dev on the virtual board: a descriptor of the host's character-device table, each
// request made as a user program makes it, with the record and its buffer mapped into the
// simulated 32-bit user space (host/user_request.h).
#pragma once

#include <cstdint>
#include <string>

#include "driver/platform/kernel_module.h"
#include "tools/command_layer/device.h"

namespace pmd_board {

// A descriptor of laser_dev as the session opened it.
struct device_descriptor {
    int fd = -1; // -1 while none is open
    unsigned minor = 0;
    fmode_t mode = FMODE_READ | FMODE_WRITE;
};

// "read-only", "write-only" or "read-write".
const char *mode_text(fmode_t mode);

class simulated_device final : public tools::device {
public:
    device_descriptor used; // the descriptor the commands use

    long ioctl(unsigned int cmd, unsigned long arg) override;
    long ioctl_buffer(unsigned int cmd, void *data, size_t size) override;
    long ioctl_record(unsigned int cmd, uint8_t client, uint16_t offset, uint16_t len, void *data,
                      size_t size) override;
    // With a progress line on a terminal while it runs; tells the download's bus cost.
    long download(std::string *report) override;
    std::string host_file(uint8_t client) const override;
    // Why no descriptor is open: no driver loaded, or every descriptor closed.
    std::string unavailable(const std::string &verb) const override;
    // report_begin and report_since: a command's failure tells the files and the driver's lines,
    // and, for a request refused with EBADF, that the descriptor is not open for writing.
    uint64_t log_mark() override;
    std::string driver_errors_since(uint64_t mark, bool debug_lines_may_say) override;
    std::string where_to_look() const override;

private:
    // Every request of a command, which the command's record names by its descriptor.
    long request(unsigned int cmd, unsigned long arg);
    bool refused_ = false; // a request since the mark got EBADF on a descriptor without write
};

// Where a command or a load begins, for what its failure tells: the kernel log's count of
// printk calls (host::printk_call_count()), and the board's record of file calls starts afresh.
uint64_t report_begin();
// Why, as far as the platform and the driver said, since the mark, as "; "-joined parts: each
// file call that failed, and that no later open or rename of the same file got past, with the
// host's file and the errno ("read /root/data/pmd_reg: -21 EISDIR (Is a directory)"); then the
// driver's error lines as "function: message", or, when it wrote none and debug lines may say
// why, its last debug lines. Empty when nothing said anything.
std::string report_since(uint64_t mark, bool debug_lines_may_say);

} // namespace pmd_board
