// The character-device table, and the descriptors of the user program that opens its devices.
//
// Descriptors behave as the kernel's: a call on one holds the open file for its duration, and a
// close takes the descriptor away at once, while the file stays open, and its module loaded,
// until the last call on it has returned.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/platform/kernel_errno.h"
#include "driver/platform/kernel_module.h"

namespace host {

// The lowest free descriptor, or a negative errno: -ENXIO when no driver has the device, its
// module's init has not yet returned 0 or its module is going away, else the driver's open
// result. mode is the file's FMODE_READ and FMODE_WRITE, as open(2)'s O_RDONLY, O_WRONLY or
// O_RDWR makes them; the driver sees it in the file's f_mode.
int chrdev_open(unsigned major, unsigned minor, fmode_t mode = FMODE_READ | FMODE_WRITE);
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

bool chrdev_registered(unsigned major, unsigned baseminor, unsigned count);
// A region of the table, as /proc/devices would list it with its minors.
struct chrdev_region {
    unsigned major;
    unsigned baseminor;
    unsigned count;
    std::string name;
    bool foreign; // another driver's, as the board profile may ask, rather than a module's
};
// The table in the order the regions were registered.
std::vector<chrdev_region> chrdev_regions();
std::string chrdev_owner_name(unsigned major, unsigned minor);
// Another driver takes a region, as the board profile may ask.
int chrdev_register_foreign(unsigned major, unsigned baseminor, unsigned count, const std::string &name);
// No region and no descriptor left: every descriptor is closed, as a program's exit would.
void chrdev_reset();

// Test hook: runs on the registering thread each time a driver's region has been registered,
// before __register_chrdev returns, so a test can open the device while the module's init is
// still under way. Null switches it off; chrdev_reset does too.
void chrdev_set_register_hook(std::function<void()> hook);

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
