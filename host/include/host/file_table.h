// The user program's descriptors of the devices it opened (chrdev.h: chrdev_open), and the calls
// on them.
//
// Descriptors behave as the kernel's: a call on one holds the open file for its duration, and a
// close takes the descriptor away at once, while the file stays open, and its module loaded,
// until the last call on it has returned.
#pragma once

#include <cstdint>
#include <utility>

#include "driver/platform/kernel_errno.h"

namespace host {

// The driver's ioctl. -EBADF for a descriptor that is not open, -ENODEV for a file opened while
// its module was loading when the load then failed (its descriptor stays until it is closed).
long file_ioctl(int fd, unsigned int cmd, unsigned long arg);
// 0, or -EBADF for a descriptor that is not open.
int file_close(int fd);
// The ioctl the calling thread is in, numbered from 1 in the order they entered their drivers
// since the program started; 0 outside any. What a driver does on that thread meanwhile (a bus
// transfer, a file operation) is that ioctl's.
uint64_t current_ioctl();
// Descriptors open now, and the size of the descriptor table (the highest ever open, plus one).
unsigned descriptors_open();
unsigned descriptor_table_size();

// A descriptor that is closed when its holder goes; or, when the open failed, its negative
// errno, on which every call gives -EBADF.
class device_fd {
public:
    device_fd() = default;
    explicit device_fd(int fd) : fd_(fd) {}
    ~device_fd() { close(); }
    device_fd(device_fd &&other) noexcept : fd_(std::exchange(other.fd_, -EBADF)) {}
    device_fd &operator=(device_fd &&other) noexcept
    {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -EBADF);
        }
        return *this;
    }
    device_fd(const device_fd &) = delete;
    device_fd &operator=(const device_fd &) = delete;

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    long ioctl(unsigned int cmd, unsigned long arg) const { return file_ioctl(fd_, cmd, arg); }
    // file_close's result; -EBADF when nothing is held.
    int close() { return fd_ >= 0 ? file_close(std::exchange(fd_, -EBADF)) : -EBADF; }

private:
    int fd_ = -EBADF;
};

} // namespace host
