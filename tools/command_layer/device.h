// What the commands need of laser_dev: its ioctls, each with the argument a user program gives
// it, and the driver's error lines of a command. The virtual board's simulated user space
// (simulated_device.h) and a real descriptor (tools/pmdctl/ioctl_device.h) provide it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tools {

class device {
public:
    virtual ~device() = default;

    // The request with arg as given.
    virtual long ioctl(unsigned int cmd, unsigned long arg) = 0;
    // arg is the user address of the size bytes at data, which the driver may read and write.
    virtual long ioctl_buffer(unsigned int cmd, void *data, size_t size) = 0;
    // arg is the user address of a pmd_ioctl_rec of client, offset and len (which may ask for
    // more than size bytes) whose buf is the user address of the size bytes at data.
    virtual long ioctl_record(unsigned int cmd, uint8_t client, uint16_t offset, uint16_t len, void *data,
                              size_t size) = 0;
    // The firmware download request; *report gets what the device has to tell of it, if anything
    // (the virtual board: the bus cost).
    virtual long download(std::string *report) = 0;

    // The driver's file of a client (PMD_FILE_CLIENT_REG, _FW) as this tool reaches it: the
    // virtual board's under its root, a real board's where the kernel opens it.
    virtual std::string host_file(uint8_t client) const = 0;

    // Empty while commands on the device can run, else why none can (the verb leads it).
    virtual std::string unavailable(const std::string &verb) const = 0;

    // A mark in the kernel log, and what the driver wrote since it of why a command failed, as
    // "function: message; function: message" (driver_errors.h): its error lines, or where it
    // wrote none and debug lines may say why, its last debug lines.
    virtual uint64_t log_mark() = 0;
    virtual std::string driver_errors_since(uint64_t mark, bool debug_lines_may_say) = 0;
    // Where to look for why a request failed when neither the tool nor the driver's lines here
    // said: empty, or a hint ("the driver's debug lines are off: ...").
    virtual std::string where_to_look() const = 0;
};

} // namespace tools
