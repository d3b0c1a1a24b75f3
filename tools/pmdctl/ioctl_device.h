// laser_dev as a real descriptor: each request is one ioctl(2), its record and buffers kept where
// the record's 32-bit address reaches them (low_buffers.h); a request that ioctl(2) refuses
// answers -errno (EBADF, ENOTTY, EFAULT, ...), which the commands name. The driver's own -1
// comes back as ioctl(2)'s -1 with EPERM, that is as -1 again.
#pragma once

#include <string>

#include "kernel_log_errors.h"
#include "low_buffers.h"
#include "tools/command_layer/device.h"

namespace pmdctl {

class ioctl_device final : public tools::device {
public:
    ioctl_device() = default;
    ~ioctl_device() override;

    // Opens the device for reading and writing, or only for reading; empty, or why not. Only a
    // character device is taken, and nothing else (a FIFO above all) is waited on.
    std::string open(const std::string &path, bool read_only);

    long ioctl(unsigned int cmd, unsigned long arg) override;
    long ioctl_buffer(unsigned int cmd, void *data, size_t size) override;
    long ioctl_record(unsigned int cmd, uint8_t client, uint16_t offset, uint16_t len, void *data,
                      size_t size) override;
    long download(std::string *report) override;
    // The driver's files where the kernel opens them, which is where pmdctl runs.
    std::string host_file(uint8_t client) const override;
    std::string unavailable(const std::string &verb) const override;
    uint64_t log_mark() override;
    std::string driver_errors_since(uint64_t mark, bool debug_lines_may_say) override;
    std::string where_to_look() const override;

private:
    int fd_ = -1;
    low_buffers buffers_;
    kernel_log_errors log_;
};

} // namespace pmdctl
